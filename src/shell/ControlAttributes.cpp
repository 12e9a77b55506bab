/*
 * Reads layout records from JSON and applies them to the named controls. Read fills the name,
 * visibility and rectangle; ApplyToControl then finds the control and writes these back as
 * attribute strings, together with the pictures passed in for each state. The rectangle usually
 * serves twice, as the control's place and as the part cut from the picture, so pictures must use
 * the same coordinates as the window. A control that is not found is skipped.
 */
#include "shell/ControlAttributes.h"

#include "platform/Diagnostics.h"
#include "platform/JsonNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {
// long may be wider than int, so the int limits are applied explicitly.
long ClampToInt(std::int64_t v) {
    return static_cast<long>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}
CDuiString Wide(const std::string& ansi) { return CDuiString(text::AnsiToWide(ansi)); }
} // namespace

int JsonToClampedInt(const nlohmann::json& value) {
    if (const auto n = platform::JsonIntegerClamped(value, INT_MIN, INT_MAX)) return static_cast<int>(*n);
    return value.get<int>();   // throws for anything that is not a number
}

CDuiString RectToString(const RECT& rc) {
    return CDuiString(std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L"," + std::to_wstring(rc.right) +
                      L"," + std::to_wstring(rc.bottom));
}

// Builds the image attribute text: "a.png" with 10,20,50,50 gives file='a.png'
// source='10,20,50,50'.
CDuiString CutImage(const std::string& image, const RECT& source) {
    return CDuiString(L"file='" + text::AnsiToWide(image) + L"' source='" + RectToString(source).str() + L"'");
}

void CControlAttributes::ReportRecordError(const std::exception& e) {
    ConsoleOutput(std::string(e.what()) + "\n");
}

// The name is the one required entry: at throws when it is missing, whereas "visible" and "pos"
// may be absent.
void CControlAttributes::ReadName(const nlohmann::json& element) { ctrlname = element.at("ctrlname").get<std::string>(); }

void CControlAttributes::ReadVisible(const nlohmann::json& element) {
    if (element.contains("visible")) visible = element.at("visible").get<std::string>();
}

void CControlAttributes::ReadPos(const nlohmann::json& element) {
    if (!element.contains("pos")) return;
    const auto& p = element.at("pos");
    // Sums are taken wide and clamped, so a huge width cannot wrap around.
    const std::int64_t x = JsonToClampedInt(p.at(0));
    // at throws when the array is too short. pos is assigned only after all four numbers are read,
    // so a broken array leaves the old rectangle whole.
    const std::int64_t y = JsonToClampedInt(p.at(1));
    const std::int64_t w = JsonToClampedInt(p.at(2));
    const std::int64_t h = JsonToClampedInt(p.at(3));
    // The record holds x, y, width and height, the rectangle holds edges: [10,20,40,30] becomes
    // 10,20,50,50. An x of 2147483647 with width 10 keeps its right edge at 2147483647.
    pos = RECT{ClampToInt(x), ClampToInt(y), ClampToInt(x + w), ClampToInt(y + h)};
    posFlag.clear();
}

// A bad record is reported and does not stop the caller. What was read before the error stays: a
// faulty "pos" keeps the name and visibility, a missing name leaves the rest unread.
void CControlAttributes::Read(const nlohmann::json& element) {
    try {
        ReadName(element);
        ReadVisible(element);
        ReadPos(element);
    } catch (const std::exception& e) {
        ReportRecordError(e);
    }
}

CDuiString CControlAttributes::GetName() const { return Wide(ctrlname); }
RECT CControlAttributes::GetPos() const { return pos; }
CDuiString CControlAttributes::GetVisible() const { return Wide(visible); }
CDuiString CControlAttributes::GetPosFlag() const { return Wide(posFlag); }

CControlUI* CControlAttributes::FindControl(CPaintManagerUI* pm) const {
    return pm ? pm->FindControl(GetName()) : nullptr;
}

// The control must not be null; callers check the result of FindControl first.
void CControlAttributes::SetPosAttribute(CControlUI* control) const { control->SetAttribute(L"pos", RectToString(pos)); }

void CControlAttributes::SetVisibleAttribute(CControlUI* control) const {
    if (ChangesVisible()) control->SetAttribute(L"visible", GetVisible());
}

// Without a normal picture only the position is set, and visibility is left alone. A button with
// pictures but no rectangle still gets its visibility, unlike the combo, option and label, which
// stop when there is no rectangle.
void CButtonAttributes::ApplyToControl(CPaintManagerUI* pm, const std::string& normal, const std::string& over,
                                       const std::string& down, bool) {
    CControlUI* c = FindControl(pm);
    if (!c) return;
    if (HasPos()) SetPosAttribute(c);
    if (normal.empty()) return;
    if (HasPos()) {
        c->SetAttribute(L"normalimage", CutImage(normal, pos));
        c->SetAttribute(L"hotimage", CutImage(over, pos));
        c->SetAttribute(L"pushedimage", CutImage(down, pos));
    }
    SetVisibleAttribute(c);
}

void CComboAttributes::ApplyToControl(CPaintManagerUI* pm, const std::string& normal, const std::string& over,
                                      const std::string& down, bool) {
    CControlUI* c = FindControl(pm);
    if (!c || !HasPos()) return;
    SetPosAttribute(c);
    if (normal.empty()) return;
    c->SetAttribute(L"normalimage", CutImage(normal, pos));
    c->SetAttribute(L"hotimage", CutImage(over, pos));
    c->SetAttribute(L"pushedimage", CutImage(down, pos));
    SetVisibleAttribute(c);
}

// selectedFromOver decides whether the Selectedimage value is cut from the over or the down
// picture; the other states are treated as for a combo.
void COptionAttributes::ApplyToControl(CPaintManagerUI* pm, const std::string& normal, const std::string& over,
                                       const std::string& down, bool selectedFromOver) {
    CControlUI* c = FindControl(pm);
    if (!c || !HasPos()) return;
    SetPosAttribute(c);
    if (normal.empty()) return;
    c->SetAttribute(L"normalimage", CutImage(normal, pos));
    c->SetAttribute(L"hotimage", CutImage(over, pos));
    c->SetAttribute(L"pushedimage", CutImage(down, pos));
    c->SetAttribute(L"Selectedimage", CutImage(selectedFromOver ? over : down, pos));
    SetVisibleAttribute(c);
}

// A label has no states, so only the normal picture is used, as its background.
void CLabelAttributes::ApplyToControl(CPaintManagerUI* pm, const std::string& normal, const std::string&,
                                      const std::string&, bool) {
    CControlUI* c = FindControl(pm);
    if (!c || !HasPos()) return;
    SetPosAttribute(c);
    if (normal.empty()) return;
    c->SetAttribute(L"bkimage", CutImage(normal, pos));
    SetVisibleAttribute(c);
}

// Replaces the common Read to take the thumb picture and leave "visible" out. The thumb is read
// before the rectangle, so a faulty "pos" does not lose it.
void SliderAttributes::Read(const nlohmann::json& element) {
    try {
        ReadName(element);
        if (element.contains("thumbimage")) thumbimage = element.at("thumbimage").get<std::string>();
        ReadPos(element);
    } catch (const std::exception& e) {
        ReportRecordError(e);
    }
}

// Only the position is applied; the pictures passed in are ignored.
void SliderAttributes::ApplyToControl(CPaintManagerUI* pm, const std::string&, const std::string&, const std::string&,
                                      bool) {
    CControlUI* c = FindControl(pm);
    if (c && HasPos()) SetPosAttribute(c);
}

// The row itself is placed and cut by its rectangle, while its parts use fixed numbers. The
// selected state shares the down picture, and visibility is not applied here.
void VerExAuttributes::ApplyToControl(CPaintManagerUI* pm, const std::string& normal, const std::string& over,
                                      const std::string& down, bool) {
    CControlUI* row = FindControl(pm);
    if (!row || !HasPos()) return;
    SetPosAttribute(row);
    row->SetAttribute(L"normalimage", CutImage(normal, pos));
    row->SetAttribute(L"hotimage", CutImage(over, pos));
    row->SetAttribute(L"pushedimage", CutImage(down, pos));
    row->SetAttribute(L"selectedimage", CutImage(down, pos));

    // The row's parts sit at fixed places and show a fixed part of the images.
    const RECT switchSource{222, 47, 255, 53};
    // Parts are looked up beneath this row, not by name in the whole window, and a missing one is
    // skipped. Place and source are the same size, so the picture is not scaled: 67 - 34 = 255 -
    // 222 = 33 wide and 15 - 9 = 53 - 47 = 6 high.
    if (CControlUI* sw = pm->FindSubControlByName(row, L"switch")) {
        sw->SetAttribute(L"pos", L"34,9,67,15");
        sw->SetAttribute(L"normalimage", CutImage(normal, switchSource));
        sw->SetAttribute(L"hotimage", CutImage(over, switchSource));
        sw->SetAttribute(L"pushedimage", CutImage(down, switchSource));
        sw->SetAttribute(L"selectedimage", CutImage(down, switchSource));
    }
    if (CControlUI* value = pm->FindSubControlByName(row, L"value")) value->SetAttribute(L"pos", L"0,40,40,70");
    if (CControlUI* color = pm->FindSubControlByName(row, L"color")) color->SetAttribute(L"pos", L"0,80,40,90");
}
