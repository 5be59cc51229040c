#pragma once
// The application profile: integer and text values by section and entry under
// "Software\<company>\<application>\" of the user hive, each read with its default.

#include <string>

namespace quen::registry {

class Profile {
public:
    static constexpr const char* DefaultCompany = "Kelvo";
    static constexpr const char* DefaultApplication = "Quen Wave Editor";

    explicit Profile(std::string company = DefaultCompany, std::string application = DefaultApplication);

    // "Software\Kelvo\Quen Wave Editor\"
    const std::string& rootKey() const { return m_root; }
    std::string sectionKey(const std::string& section) const { return m_root + section; }

    int getInt(const std::string& section, const std::string& entry, int defaultValue) const;
    std::string getString(const std::string& section, const std::string& entry,
        const std::string& defaultValue = {}) const;
    bool writeInt(const std::string& section, const std::string& entry, int value) const;
    bool writeString(const std::string& section, const std::string& entry, const std::string& value) const;

private:
    std::string m_root;
};

} // namespace quen::registry
