// The product this setup carries: QX Tarv.
#include "core/product_descriptor.h"
#include "integration/file_type.h"
#include "integration/services.h"
#include "install/extraction.h"
#include "product/qxtarv_licence.h"

namespace {
class QxTarvProduct final : public ProductDescriptor {
 public:
  const char* GetProductName() override { return "QX Tarv"; }
  const char* GetProductTitle() override { return "QX Tarv Trial Edition"; }
  const char* GetVersionText() override { return "Version 1.0 (Release 1.0.0.006)"; }
  const char* GetDisplayVersion() override { return "1.0.0.6"; }
  const char* GetRegistryName() override { return "QX Tarv"; }
  const char* GetBaseName() override { return "QXTarv"; }
  const char* GetLicenseText() override { return kQxTarvLicence; }
  uint32_t GetFlags() override { return RunAfterSetup | ProgramShortcuts | HasHelp | HelpIsProgram; }
  bool BeforeInstall() override { return StopRunningService("QXTARVR"); }
  int32_t GetExtraStepCount() override { return 2; }
  bool CopyExtraFiles() override { return ExtractFile("QXTARVR.EXE", false, true); }
  void AfterInstall(HKEY) override {
    // A file type that failed has failed the install: no service is installed only to be undone.
    if (RegisterFileType(".qxt", "Config", "QX Tarv Configuration File", nullptr, 0, true))
      InstallService("QXTARVR", "QX Tarv Trial Edition", "SMTP through HTTP gateway.");
  }
};
}  // namespace

ProductDescriptor& CreateProductDescriptor() {
  // Constant, so that it stays in read-only data: the object has no state to change.
  static const QxTarvProduct kProduct;
  // Every call returns the same static object, so callers must not delete it. Writing to a field
  // through this reference would be undefined behaviour.
  return const_cast<QxTarvProduct&>(kProduct);
}
