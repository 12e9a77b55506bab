#pragma once
// One control record of a layout file and the rule that applies it to the
// control of that name. Names and images are narrow text in the ANSI code page.
#include "ui/UiLib.h"

#include <nlohmann/json.hpp>
#include <string>

class CControlAttributes {
public:
    virtual ~CControlAttributes() = default;

    // Reads "ctrlname", "visible" and "pos"; a JSON error ends the reading of
    // the record (what was read stays) and is written to the console stream.
    virtual void Read(const nlohmann::json& element);
    virtual CDuiString GetName() const;
    virtual RECT GetPos() const;
    virtual CDuiString GetVisible() const;
    virtual void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                                const std::string& downImage, bool selectedFromOver) = 0;
    CDuiString GetPosFlag() const;

    bool HasPos() const { return posFlag != "PosNotExist"; }
    bool ChangesVisible() const { return visible != "VisNoChange"; }

    std::string ctrlname;
    RECT pos{};
    std::string visible = "VisNoChange";
    std::string posFlag = "PosNotExist";

protected:
    // The steps of Read, so that kinds can read their own set of keys.
    void ReadName(const nlohmann::json& element);
    void ReadVisible(const nlohmann::json& element);
    void ReadPos(const nlohmann::json& element);
    static void ReportRecordError(const std::exception& e);
    CControlUI* FindControl(CPaintManagerUI* pm) const;
    void SetPosAttribute(CControlUI* control) const;
    void SetVisibleAttribute(CControlUI* control) const;
};

class COptionAttributes : public CControlAttributes {
public:
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
};

class CButtonAttributes : public CControlAttributes {
public:
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
};

// An option row (CVerticalLayoutExUI) with its "switch", "value" and "color" parts.
class VerExAuttributes : public CControlAttributes {
public:
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
};

class SliderAttributes : public CControlAttributes {
public:
    // "ctrlname", "thumbimage" (optional) and "pos"; no "visible".
    void Read(const nlohmann::json& element) override;
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
    std::string thumbimage;
};

class CLabelAttributes : public CControlAttributes {
public:
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
};

class CComboAttributes : public CControlAttributes {
public:
    void ApplyToControl(CPaintManagerUI* pm, const std::string& normalImage, const std::string& overImage,
                        const std::string& downImage, bool selectedFromOver) override;
};

// A JSON number as an int, clamped to the int range (fractions cut off); other
// types raise the JSON library's type error, as get<int>() would.
int JsonToClampedInt(const nlohmann::json& value);

// "%d,%d,%d,%d" of left, top, right, bottom.
CDuiString RectToString(const RECT& rc);
// "file='<image>' source='l,t,r,b'".
CDuiString CutImage(const std::string& image, const RECT& source);
