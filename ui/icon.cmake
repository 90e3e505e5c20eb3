# Icon group 151 (to come).
