#pragma once
// Points the process registry at a fresh folder for one test.

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

namespace quen::test {

class RegistryFixture : public ::testing::Test {
protected:
    RegistryFixture() : m_env("QUEN_REGISTRY_DIR", m_dir.path()) { registry::Registry::current().reopen(); }
    ~RegistryFixture() override { registry::Registry::current().reopen(); }

    const TempFolder& dir() const { return m_dir; }
    std::string userHiveFile() const { return m_dir / "user-registry.db"; }

private:
    TempFolder m_dir;
    ScopedEnv m_env;
};

} // namespace quen::test
