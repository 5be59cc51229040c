// Dialog templates of the frame window, the view and the host entry points:
// 100 about box, 128 vertical zoom bar, 170 paste source, 6015 save question,
// 6030 edit history bar, 6034 statistics, 6036 Crash Guard.

#include "editor/resources/DialogLayout.h"

namespace quen::resources::layout {

namespace {

// About box: static 6089 gets the version (string 246) and the notice of rights.
DialogResource about()
{
    constexpr int w = 340;
    std::vector<DialogItemResource> items = {
        label("Wave-редактор Quen", kMargin, kMargin, w - 2 * kMargin),
        label("", kMargin, 32, w - 2 * kMargin, 65, IDC_ABOUT_VERSION),
        button(IDOK, "Да", w - kMargin - kButtonWidth, 108, kButtonWidth, true),
    };
    return modalDialog(IDD_ABOUT, "О Wave-редакторе Quen", w, heightBelowButtons(108), std::move(items));
}

// Vertical zoom bar: one drop-down list of zoom factors, fixed size.
DialogResource zoomBar()
{
    return dialogBar(IDD_ZOOM_BAR, 112, 29, {dropDownList(IDC_ZOOM_FACTOR, 6, 4, 100)});
}

// Paste source: caption is string 128.
DialogResource pasteSource()
{
    constexpr int w = 380;
    constexpr int inner = w - 2 * kMargin;
    std::vector<DialogItemResource> items = {
        label("В буфере обмена Windows и во внутреннем буфере программы находится wave-audio. "
              "Выберите в какой источник вставить содержимое буфера:",
              kMargin, kMargin, inner, 52),
        radio(IDC_PASTE_INTERNAL, "Внутренний буфер обмена", kMargin, 74, inner, true),
        radio(IDC_PASTE_SYSTEM, "Буфер обмена Windows", kMargin, 74 + kCheckPitch, inner, false),
    };
    constexpr int buttonsY = 74 + kCheckPitch + kCheckHeight + 15;
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_PASTE_SOURCE, "Wave-редактор Quen", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Save question: static 6012 gets string 143; three choice buttons and Cancel.
DialogResource saveQuestion()
{
    constexpr int w = 440;
    constexpr int buttonsY = 87;
    constexpr int cancelX = w - kMargin - kButtonWidth;
    constexpr int dontSaveX = cancelX - kButtonGap - 100;
    constexpr int saveAsX = dontSaveX - kButtonGap - 110;
    constexpr int saveX = saveAsX - kButtonGap - 90;
    std::vector<DialogItemResource> items = {
        label("", kMargin, kMargin, w - 2 * kMargin, 65, IDC_SAVEQ_TEXT),
        button(IDC_SAVEQ_SAVE, "Сохранить", saveX, buttonsY, 90, true),
        button(IDC_SAVEQ_SAVE_AS, "Сохранить как...", saveAsX, buttonsY, 110),
        button(IDC_SAVEQ_DONT_SAVE, "Не сохранять", dontSaveX, buttonsY, 100),
        button(IDCANCEL, "Отмена", cancelX, buttonsY),
    };
    return modalDialog(IDD_SAVE_QUESTION, "Wave-редактор Quen", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Edit history bar: the history list; its columns (strings 209, 210) are added
// at run time.
DialogResource historyBar()
{
    return dialogBar(IDD_HISTORY_BAR, 300, 120,
                     {control(IDC_HISTORY_LIST, cls::ListView, "", {6, 6, 288, 108},
                              kFocusable | st::Border | st::ListViewReport)});
}

// Statistics (the dialog only has an id): a read-only report list filled at run time, a
// row per measure and a column per channel.
DialogResource statistics()
{
    constexpr int w = 520;
    constexpr int buttonsY = 182;
    std::vector<DialogItemResource> items = {
        control(IDC_STATISTICS_LIST, cls::ListView, "", {kMargin, kMargin, w - 2 * kMargin, 160},
                kFocusable | st::Border | st::ListViewReport | st::ListViewSingleSel),
        button(IDOK, "Да", w - kMargin - kButtonWidth, buttonsY, kButtonWidth, true),
    };
    return modalDialog(IDD_STATISTICS, "Статистика", w, heightBelowButtons(buttonsY), std::move(items));
}

// Crash Guard: two texts, one radio group (values 0, 1, 2), one button.
DialogResource crashGuard()
{
    constexpr int w = 420;
    constexpr int inner = w - 2 * kMargin;
    constexpr int radiosY = 95;
    constexpr int buttonsY = radiosY + 2 * kCheckPitch + kCheckHeight + 15;
    std::vector<DialogItemResource> items = {
        label("Во временной директории Quen Wave Editor находятся неудаленные временные файлы. "
              "Возможно, это является результатом неверного выхода из Quen Wave Editor.",
              kMargin, kMargin, inner, 52),
        label("Выберите метод выполнения:", kMargin, 74, inner),
        radio(IDC_CRASH_RESTORE, "Восстановить содержимое", 21, radiosY, inner - 10, true),
        radio(IDC_CRASH_DELETE, "Удалить файлы", 21, radiosY + kCheckPitch, inner - 10, false),
        radio(IDC_CRASH_KEEP, "Оставить файлы", 21, radiosY + 2 * kCheckPitch, inner - 10, false),
        button(IDOK, "Да", w - kMargin - kButtonWidth, buttonsY, kButtonWidth, true),
    };
    return modalDialog(IDD_CRASH_GUARD, "Crash Guard", w, heightBelowButtons(buttonsY), std::move(items));
}

} // namespace

std::vector<DialogResource> frameDialogs()
{
    return {about(), zoomBar(), pasteSource(), saveQuestion(), historyBar(), statistics(), crashGuard()};
}

} // namespace quen::resources::layout
