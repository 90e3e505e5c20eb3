// A product like the sample one but with other flags and no hooks of its own, packed with the
// sample's programs: the final message and the shortcuts follow from its flags alone.
#include "core/product_descriptor.h"

#ifndef QX_TEST_FLAGS
#error QX_TEST_FLAGS must name the product flags
#endif

namespace {
class TestProduct final : public ProductDescriptor {
 public:
  const char* GetProductName() override { return "QX Tarv"; }
  const char* GetProductTitle() override { return QX_TEST_TITLE; }
  const char* GetVersionText() override { return "Version 1.0"; }
  const char* GetRegistryName() override { return "QX Tarv"; }
  const char* GetBaseName() override { return "QXTarv"; }
  const char* GetLicenseText() override { return "A licence for testing."; }
  uint32_t GetFlags() override { return QX_TEST_FLAGS; }
  bool BeforeInstall() override { return true; }
  int32_t GetExtraStepCount() override { return 0; }
  bool CopyExtraFiles() override { return true; }
  void AfterInstall(HKEY) override {}
};
}  // namespace

ProductDescriptor& CreateProductDescriptor() {
  static TestProduct product;
  return product;
}
