// The popup skin menu: its layout, what a click on an entry, a separator or
// outside does, keys and lost pointers, and its look.
#include "controls_test_env.h"
#include "kvostudio/menuresource.h"
#include "kvostudio/skinmenu.h"
#include "tests/support/text_ink.h"

using namespace platform;
using controlstest::Button;
using controlstest::Click;
using controlstest::CountColour;
using controlstest::MoveTo;

namespace {

// Fixture that opens menus over an owner window in memory windows. It keeps the menu's handle
// rather than its pointer, because clicks, keys and the owner's destruction can destroy the menu
// mid-test.
class SkinMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        controlstest::UseMemoryWindows();
        ASSERT_TRUE(owner.Make({100, 100, 500, 400}));
    }
    // Destroys a menu only if its handle still names a live window, then the owner, then pumps
    // messages so the queued work of those destructions runs before the next test.
    void TearDown() override
    {
        if (Window* w = Window::FromHandle(menuHandle))
            w->DestroyWindow();
        owner.DestroyWindow();
        PumpMessages();
    }
    // Opens at a screen point, with the width and upward flag passed through. A failed Show leaves
    // the handle at 0, so MenuOpen then reports false.
    CSkinMenu* Open(unsigned id, int width = 100, bool upward = false, Point at = {200, 250})
    {
        CSkinMenu* menu = CSkinMenu::Show(&owner, at.x, at.y, width, id, upward);
        menuHandle = menu ? menu->GetSafeHwnd() : 0;
        return menu;
    }
    bool MenuOpen() const { return Window::FromHandle(menuHandle) != nullptr; }
    // A point of the open menu in screen terms.
    Point In(int x, int y) const { return Window::FromHandle(menuHandle)->ClientToScreen(Point{x, y}); }

    // Records each command the menu posts, in order.
    controlstest::CommandSink owner;
    WindowHandle menuHandle = 0;
};

// Each entry's top edge, in GetItems order, so layout checks compare whole lists.
std::vector<int> Tops(const CSkinMenu& m)
{
    std::vector<int> tops;
    for (const auto& item : m.GetItems())
        tops.push_back(item.rect.top);
    return tops;
}

}  // namespace

TEST_F(SkinMenu, EntriesAre16PixelsTallBelowA5PixelMargin)
{
    CSkinMenu* menu = Open(IDR_LISTPOPUP);
    ASSERT_NE(menu, nullptr);
    // 5 for the margin, then one entry every 16 pixels: 5, 21, 37, 53.
    EXPECT_EQ(Tops(*menu), (std::vector<int>{5, 21, 37, 53}));
    // Four entries of 16 plus a 5-pixel margin above and below: 5 + 64 + 5 = 74.
    EXPECT_EQ(menu->GetWindowRect(), RectOfSize(200, 250, 100, 74));
    EXPECT_EQ(menu->GetItems()[1].text, "Remove selected");
    EXPECT_EQ(Window::GetCapture(), menu);
    menu->DestroyWindow();

    menu = Open(IDR_LISTPOPUP, 100, true);
    // Opened upward, the menu's bottom sits at the open point, so its top is 250 - 74 = 176.
    EXPECT_EQ(menu->GetWindowRect().top, 250 - 74);
    menu->DestroyWindow();

    EXPECT_EQ(Open(9999), nullptr);  // no such menu
    CSkinMenu noOwner(nullptr);
    // A menu with no owner chooses nothing and gives 0.
    EXPECT_EQ(noOwner.TrackPopup(0, 0, 100, IDR_ADD, false), 0);
}

TEST_F(SkinMenu, ASeparatorTucksIntoTheEntryAboveIt)
{
    CSkinMenu* menu = Open(IDR_PRIVATEBAR, 76, true);
    ASSERT_NE(menu, nullptr);
    // The separator starts at 32, 11 below the second entry's top, so the entries after it start
    // at 48 rather than 53.
    EXPECT_EQ(Tops(*menu), (std::vector<int>{5, 21, 32, 48, 64, 80}));
    EXPECT_EQ(menu->GetItems()[2].rect.bottom, 48);
    EXPECT_EQ(menu->GetWindowRect(), RectOfSize(200, 250 - 106, 76, 101));
    const Bitmap shown = menu->RenderToBitmap();
    // The separator is a dark line over a light one, at rows 41 and 42 of its band.
    EXPECT_EQ(shown.GetPixel(30, 41), CSkinMenu::kSeparatorDark);
    EXPECT_EQ(shown.GetPixel(30, 42), CSkinMenu::kSeparatorLight);
    EXPECT_EQ(shown.GetPixel(0, 50), CSkinMenu::kFrameColour);
    // At width 76 and height 101, (75, 100) is the bottom-right corner, where the frame is drawn.
    EXPECT_EQ(shown.GetPixel(75, 100), CSkinMenu::kFrameColour);
}

TEST_F(SkinMenu, AClickOnAnEntryPostsItsCommandAndCloses)
{
    ASSERT_NE(Open(IDR_ADD), nullptr);
    // Menu y = 12 falls in the first entry, whose band is 5 to 21.
    Click(owner, In(50, 12));  // "Add file(s)"
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(Window::GetCapture(), nullptr);
    EXPECT_EQ(owner.commands, std::vector<int>{32836});

    ASSERT_NE(Open(IDR_REMOVE), nullptr);
    Click(owner, In(50, 25), 3);  // the right button chooses too
    EXPECT_EQ(owner.commands, (std::vector<int>{32836, 32824}));
}

TEST_F(SkinMenu, ASeparatorKeepsItOpenAndAClickOutsideClosesWithoutACommand)
{
    ASSERT_NE(Open(IDR_PRIVATEBAR, 76), nullptr);
    // Menu y = 40 is inside the separator's band, which starts at 32, so nothing is chosen.
    Click(owner, In(30, 40));  // the separator
    EXPECT_TRUE(MenuOpen());
    Click(owner, {120, 120});  // on the owner, outside the menu
    EXPECT_FALSE(MenuOpen());
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(SkinMenu, AMenuOpenedByAPressOutlivesThatPressesRelease)
{
    MoveTo(owner, {200, 250});
    // The press goes to the owner before the menu exists; its release must not count as a click
    // that closes the menu.
    Button(owner, {200, 250}, true, 3);  // the list opens its menu on the press
    ASSERT_NE(Open(IDR_LISTPOPUP), nullptr);
    Button(owner, {200, 250}, false, 3);
    EXPECT_TRUE(MenuOpen());
    // Menu y = 8 is in the first entry.
    Click(owner, In(40, 8));
    EXPECT_EQ(owner.commands, std::vector<int>{32822});
}

TEST_F(SkinMenu, EscapeAndLosingThePointerCloseIt)
{
    CSkinMenu* menu = Open(IDR_LISTPOPUP);
    ASSERT_NE(menu, nullptr);
    menu->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(MenuOpen());

    ASSERT_NE(Open(IDR_LISTPOPUP), nullptr);
    // The owner taking the pointer capture away from the menu closes it.
    owner.SetCapture();
    EXPECT_FALSE(MenuOpen());
    Window::ReleaseCapture();

    ASSERT_NE(Open(IDR_LISTPOPUP), nullptr);
    owner.DestroyWindow();  // the owner takes its menu with it
    EXPECT_FALSE(MenuOpen());
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(SkinMenu, TheEntryUnderThePointerIsLit)
{
    CSkinMenu* menu = Open(IDR_LISTPOPUP);
    ASSERT_NE(menu, nullptr);
    MoveTo(owner, In(50, 30));
    // State 2 marks the lit entry; menu y = 30 lies in the second entry's band, 21 to 37.
    EXPECT_EQ(menu->GetItems()[1].state, 2);
    EXPECT_EQ(menu->GetItems()[0].state, 0);
    Bitmap shown = menu->RenderToBitmap();
    EXPECT_EQ(shown.GetPixel(3, 23), CSkinMenu::kHotColour);
    EXPECT_EQ(shown.GetPixel(3, 8), CSkinMenu::kBodyColour);
    // The entries' text, in its colour, starts 10 pixels in.
    EXPECT_TRUE(testsupport::FindTextInk(shown, {10, 5, 100, 21}, CSkinMenu::kTextColour, CSkinMenu::kBodyColour).Shows());
    // No text-coloured pixel lies in the 10-pixel inset at the left of any entry.
    EXPECT_EQ(controlstest::CountNear(shown, {1, 5, 10, 69}, CSkinMenu::kTextColour), 0);

    // A pointer left of the menu lights no entry.
    MoveTo(owner, In(-5, 30));
    EXPECT_EQ(menu->GetItems()[1].state, 0);
}

TEST_F(SkinMenu, DownUpAndReturnChooseFromTheKeyboardPastTheSeparator)
{
    auto press = [](CSkinMenu* menu, WPARAM key) { menu->SendMessage(WM_KEYDOWN, key); };
    CSkinMenu* menu = Open(IDR_PRIVATEBAR, 76);
    ASSERT_NE(menu, nullptr);
    press(menu, VK_RETURN);  // nothing lit: nothing chosen
    EXPECT_TRUE(MenuOpen());
    press(menu, VK_DOWN);
    EXPECT_EQ(menu->GetItems()[0].state, 2);
    press(menu, VK_DOWN);
    // The third Down skips the separator at index 2 and lights index 3, whose band of 48 to 64
    // holds y = 52.
    press(menu, VK_DOWN);  // over the separator
    EXPECT_EQ(menu->GetItems()[2].state, 0);
    EXPECT_EQ(menu->GetItems()[3].state, 2);
    EXPECT_EQ(menu->RenderToBitmap().GetPixel(3, 52), CSkinMenu::kHotColour);
    press(menu, VK_RETURN);
    // Return's outcome is checked only after messages are pumped.
    PumpMessages();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(owner.commands, std::vector<int>{32819});  // "My pellam-box"

    // Up from none lit is the last entry; Up from the first goes round.
    menu = Open(IDR_TRANSFER_KVO, 82);
    ASSERT_NE(menu, nullptr);
    press(menu, VK_UP);
    press(menu, VK_UP);
    press(menu, VK_UP);
    press(menu, VK_RETURN);
    PumpMessages();
    EXPECT_EQ(owner.commands, (std::vector<int>{32819, 32832}));
}

TEST_F(SkinMenu, AtItsWidthForTheWidestEntryTheTextKeepsClearOfTheRightEdge)
{
    // Never narrower than asked.
    EXPECT_EQ(CSkinMenu::WidthFor(IDR_TRANSFER_KVO, 500), 500);
    // Asking for 1 pixel yields the narrowest width that fits the widest entry.
    const int width = CSkinMenu::WidthFor(IDR_PRIVATEBAR, 1);
    CSkinMenu* menu = Open(IDR_PRIVATEBAR, width);
    ASSERT_NE(menu, nullptr);
    const Bitmap shown = menu->RenderToBitmap();
    // In every entry the text ends short of a strip at the right as wide as
    // the inset at its left.
    for (const auto& item : menu->GetItems()) {
        // Separators have command id 0 and no text.
        if (item.commandId == 0)
            continue;
        SCOPED_TRACE(item.text);
        const Rect r = item.rect;
        EXPECT_TRUE(testsupport::FindTextInk(shown, {r.left, r.top, r.right, r.bottom}, CSkinMenu::kTextColour,
                                             CSkinMenu::kBodyColour)
                        .Shows());
        // The strip checked runs from kTextInset - 1 pixels inside the right edge to the pixel
        // before it; no text ink may fall there.
        EXPECT_EQ(testsupport::FindTextInk(shown, {r.right - CSkinMenu::kTextInset + 1, r.top, r.right - 1, r.bottom},
                                           CSkinMenu::kTextColour, CSkinMenu::kBodyColour)
                      .pixels,
                  0);
    }
}
