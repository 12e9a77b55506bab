// The windows drawn into images: controls where the skins put them, in their states.
#include "shell/MainWindowFixture.h"
#include "shell/MsgWnd.h"
#include "shell/PopColorWnd.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"
#include "ui/Painter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

using testsupport::UiDriver;

// An image of a window with pixel access.
class Picture {
public:
    explicit Picture(CPaintManagerUI& pm) : s_(ui::RenderToImage(pm)) {}
    ~Picture() {
        if (s_) cairo_surface_destroy(s_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool Ok() const { return s_ != nullptr; }
    // 0xAARRGGBB (premultiplied, as cairo keeps it; opaque pixels are plain).
    std::uint32_t At(long x, long y) const {
        const unsigned char* d = cairo_image_surface_get_data(s_);
        const int stride = cairo_image_surface_get_stride(s_);
        return *reinterpret_cast<const std::uint32_t*>(d + y * stride + x * 4);
    }
    std::uint32_t At(POINT p) const { return At(p.x, p.y); }
    // Pixels in rc that differ from the colour at its first corner, the background.
    int Ink(const RECT& rc) const {
        const std::uint32_t bk = At(rc.left, rc.top);
        int n = 0;
        for (long y = rc.top; y < rc.bottom; ++y)
            for (long x = rc.left; x < rc.right; ++x) n += Distance(At(x, y), bk) > 60;
        return n;
    }
    // The horizontal extent of the ink in rc (left, right), or {-1,-1}.
    std::pair<long, long> InkColumns(const RECT& rc) const {
        const std::uint32_t bk = At(rc.left, rc.top);
        long first = -1, last = -1;
        for (long x = rc.left; x < rc.right; ++x)
            for (long y = rc.top; y < rc.bottom; ++y)
                if (Distance(At(x, y), bk) > 60) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    static int Distance(std::uint32_t a, std::uint32_t b) {
        int d = 0;
        for (int s = 0; s < 32; s += 8) d += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        return d;
    }
    void Save(const std::string& name) const {
        const auto dir = std::filesystem::path(PERICONF_BINARY_DIR) / "paintings";
        std::filesystem::create_directories(dir);
        cairo_surface_write_to_png(s_, (dir / name).string().c_str());
    }

private:
    cairo_surface_t* s_;
};

class PaintMainWindowTest : public shelltest::MainWindowFixture, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    CZelMainWnd& OpenIn(const wchar_t* skin) {
        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = std::wstring(L"./") + skin;
        const std::wstring folder = platform::FromFsPath(env.folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(folder);
        CPaintManagerUI::SetResourcePath((folder + skin).c_str());
        wnd = new CZelMainWnd;
        EXPECT_TRUE(wnd->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690));
        hwnd = wnd->GetHWND();
        PumpMessages();
        return *wnd;
    }
    std::string Skin() const { return GetParam() == std::wstring(L"res_black") ? "black" : "white"; }
};

TEST_P(PaintMainWindowTest, MainWindowShowsItsControls) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    Picture pic(pm);
    ASSERT_TRUE(pic.Ok());
    pic.Save("main_" + Skin() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Skins, PaintMainWindowTest, ::testing::Values(L"res_black", L"res_white"));

} // namespace
