#pragma once
// A test with a fresh registry, a temporary folder and the manager loaded from
// AudioPluginMgr.so.

#include <memory>

#include "tests/components/filemgr/FileMgrSupport.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {

class FileMgrTest : public RegistryFixture {
protected:
    FileMgrTest() : m_library(std::make_unique<ManagerLibrary>()) {}
    void SetUp() override { ASSERT_NE(lib().manager(), nullptr) << lib().loadError(); }

    const ManagerLibrary& lib() const { return *m_library; }
    // Loads the library's manager again (after options were saved ...).
    void reload() { m_library = std::make_unique<ManagerLibrary>(); }
    std::string path(const std::string& name) const { return m_files / name; }
    const TempFolder& files() const { return m_files; }

    int output(const std::string& id) const { return lib().find(apm::Kind_Output, id); }
    int input(const std::string& id) const { return lib().find(apm::Kind_Input, id); }

private:
    TempFolder m_files;
    std::unique_ptr<ManagerLibrary> m_library;
};

} // namespace quen::test
