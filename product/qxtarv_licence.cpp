/*
 * Defines the licence text that the product's descriptor returns from GetLicenseText.
 */
#include "product/qxtarv_licence.h"

const char kQxTarvLicence[] = "QX Tarv Trial Edition\r\nLicence agreement (to be written).";
