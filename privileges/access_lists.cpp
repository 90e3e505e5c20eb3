#include "privileges/access_lists.h"

#include "privileges/security_functions.h"
#include "privileges/well_known_sids.h"
#include "support/text.h"
#include "support/windows_support.h"

namespace {
constexpr DWORD kAppendAtEnd = 65535;  // AddAce's index after any entry already present
constexpr BYTE kInheritedBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// One access-allowed entry of an ACL: a well-known SID and its rights.
struct Grant {
  const WellKnownSid* sid;
  DWORD accessMask;
};

constexpr Grant kProgramDirectoryGrants[] = {
    {&kAdministratorsSid, kFullControl},
    {&kLocalSystemSid, kFullControl},
    {&kUsersSid, kReadAndExecute},
};
constexpr int kMaxGrants = sizeof kProgramDirectoryGrants / sizeof kProgramDirectoryGrants[0];
constexpr int kMaxEntrySize = 8 + sizeof(WellKnownSid);

// An ACL holding one entry per grant, in order, each with aceFlags; null when any step fails.
// The entries are laid out one after the other (header and mask, then the SID, whose length
// is a whole number of 32-bit words) and added to the list in one call.
PACL BuildAcl(const Grant* grants, int count, BYTE aceFlags) {
  const SecurityFunctions& f = securityFunctions;
  if (!securityFunctionsAvailable || count > kMaxGrants) return nullptr;
  alignas(DWORD) uint8_t entries[kMaxGrants * kMaxEntrySize];
  int32_t entriesSize = 0;
  for (int i = 0; i < count; ++i) {
    const WellKnownSid& sid = *grants[i].sid;
    auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entries + entriesSize);
    auto size = static_cast<WORD>(8 + SidLength(sid));
    entry->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
    entry->Header.AceFlags = aceFlags;
    entry->Header.AceSize = size;
    entry->Mask = grants[i].accessMask;
    MemCopy(&entry->SidStart, &sid, SidLength(sid));
    entriesSize += size;
  }
  int32_t aclSize = sizeof(ACL) + entriesSize;
  auto* acl = static_cast<PACL>(GetMem(aclSize));
  if (acl && f.InitializeAcl(acl, aclSize, ACL_REVISION) &&
      f.AddAce(acl, ACL_REVISION, kAppendAtEnd, entries, entriesSize))
    return acl;
  FreeMem(acl);
  return nullptr;
}
}  // namespace

PACL BuildEveryoneAcl(DWORD accessMask) {
  const Grant everyone = {&kEveryoneSid, accessMask};
  return BuildAcl(&everyone, 1, kInheritedBelow);
}

PACL BuildProgramDirectoryAcl() { return BuildAcl(kProgramDirectoryGrants, kMaxGrants, kInheritedBelow); }

PACL BuildProgramContentAcl(bool isFolder) {
  return BuildAcl(kProgramDirectoryGrants, kMaxGrants, INHERITED_ACE | (isFolder ? kInheritedBelow : 0));
}
