#pragma once
// The "View" page (dialog 151): whether the wave view shows its axes, its time ruler and the
// position line during playback.

#include <functional>
#include <string>

#include "editor/settings/OptionValues.h"
#include "editor/settings/OptionsPage.h"

namespace quen::settings {

class CViewPage : public COptionsPage {
public:
    // onApplied runs after the values are written, so the frame can repaint at once.
    explicit CViewPage(std::string language, std::function<void()> onApplied = {});

    const ViewOptions& values() const { return m_values; }

protected:
    void exchangeIn() override;
    void onCommand(int id, int code) override;
    void apply() override;

private:
    ViewOptions m_values;
    std::function<void()> m_onApplied;
};

} // namespace quen::settings
