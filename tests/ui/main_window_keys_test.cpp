// The main window from the keyboard alone, on the display with its keys
// typed there: Tab starts at Play (the window's own close and minimise
// buttons stay out of the walk, as a title bar's do), Space and Return
// press the marked button and nothing when none is marked, no key closes
// the window, F10 and Alt with an item's letter open the menu bar whose
// pull-downs the arrows walk round, the personal bar's pull-downs take Up,
// Down, Return and Escape, and the personal pull-down gives its widest
// entry room. The running program is then driven the same way: the first
// Tab and Space play the listed song, Return on SIGN IN opens the sign-in,
// an entry of "Transfer KVO" is chosen with Down and Return, and F10 and
// the arrows reach File > Open file....
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kvostudio/kvostudiodlg.h"
#include "kvostudio/libskin/menuex.h"
#include "kvostudio/menuresource.h"
#include "kvostudio/mixer.h"
#include "kvostudio/playlistdlg.h"
#include "kvostudio/skinmenu.h"
#include "platform/audio/sim_output.h"
#include "platform/capture/sim_capture.h"
#include "platform/draw/text_trace.h"
#include "platform/mixer/memory_mixer.h"
#include "platform/window/message_box.h"
#include "platform/window/popup_menu.h"
#include "platform/window/tab_order.h"
#include "running_program.h"
#include "tests/mainwindow/script.h"
#include "tests/support/temp_files.h"
#include "ui_test_env.h"

using namespace platform;
using uitest::RunningProgram;

namespace {

using W = CKvoStudioDlg;

// The main window with its own pieces, the sound, mixer and capture
// devices simulated; the dialogs it would open are counted, not shown.
class QuietMainWindow : public CKvoStudioDlg {
public:
    int dialogs = 0;

protected:
    int RunModal(Dialog&) override
    {
        ++dialogs;
        return IDCANCEL;
    }
    std::string CommandLineArg(int) override { return ""; }
};

class MainWindowKeys : public testing::Test {
protected:
    void SetUp() override
    {
        KVO_REQUIRE_DISPLAY();
        prepared_ = true;
        ::setenv("KVO_DATA_DIR", (data_.Path() + "/").c_str(), 1);
        SetMessageBoxHandler([this](const MessageBoxRequest& box) {
            boxes_.push_back(box.text);
            return int(IDOK);
        });
        audio::UseSimulatedOutput(std::make_shared<audio::SimulatedOutput>());
        previousMixer_ = InstallMixerBackend(std::make_shared<MemoryMixer>());
        InstallCaptureBackend(std::make_shared<SimCaptureBackend>(SimCaptureScript{}));
        win_ = std::make_unique<QuietMainWindow>();
        ASSERT_TRUE(win_->Create(W::IDD, nullptr));
        ASSERT_TRUE(uitest::Wait([&] { return uitest::IsShown(*win_); }));
        ASSERT_TRUE(uitest::Xdo({"windowfocus", "--sync", std::to_string(NativeWindowId(*win_))}));
        ASSERT_TRUE(uitest::Wait([&] { return uitest::HasKeyboardFocus(*win_); }));
    }
    void TearDown() override
    {
        if (!prepared_)
            return;
        if (IsMenuTracking())
            EndMenu();
        if (win_ && win_->IsWindow())
            win_->DestroyWindow();
        win_.reset();
        PumpMessages();
        InstallCaptureBackend(nullptr);
        InstallMixerBackend(previousMixer_);
        audio::UseDefaultOutput();
        SetMessageBoxHandler(nullptr);
        ::unsetenv("KVO_DATA_DIR");
    }

    // Types the keys on the display; the test then waits for what the last
    // of them does (keys that must change nothing are followed by one that
    // does something).
    static bool Type(const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys)
            if (!uitest::Xdo({"key", "--clearmodifiers", key}))
                return false;
        return true;
    }

    bool prepared_ = false;
    testsupport::TempDir data_;
    std::vector<std::string> boxes_;
    std::shared_ptr<MixerBackend> previousMixer_;
    std::unique_ptr<QuietMainWindow> win_;
};

}  // namespace

TEST_F(MainWindowKeys, TabStartsAtPlayAndLeavesTheTitleBarButtonsOut)
{
    const std::vector<Window*> stops = TabStops(*win_);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(), &win_->GetButton(W::kSlotPlay));
    for (int slot : {W::kSlotClose, W::kSlotMinimize})
        EXPECT_EQ(std::find(stops.begin(), stops.end(), &win_->GetButton(slot)), stops.end()) << "slot " << slot;

    ASSERT_TRUE(Type({"Tab"}));
    EXPECT_TRUE(uitest::Wait([&] { return Window::GetFocus() == stops[0]; }));
    ASSERT_TRUE(Type({"Tab"}));
    EXPECT_TRUE(uitest::Wait([&] { return Window::GetFocus() == stops[1]; }));
    ASSERT_TRUE(Type({"shift+Tab", "shift+Tab"}));
    EXPECT_TRUE(uitest::Wait([&] { return Window::GetFocus() == stops.back(); })) << "round to the last";
}

TEST_F(MainWindowKeys, SpaceAndReturnPressTheMarkedButtonOnlyAndNoKeyClosesTheWindow)
{
    CImageButton& play = win_->GetButton(W::kSlotPlay);
    CImageButton& shuffle = win_->GetButton(W::kSlotShuffle);
    const int shuffleBefore = win_->GetShuffle();
    // No button marked: nothing is pressed and the window stays. The Tab
    // after them shows they have been handled.
    win_->SetFocus();
    ASSERT_TRUE(Type({"Escape", "Return", "space", "alt+Return", "Tab"}));
    ASSERT_TRUE(uitest::Wait([&] { return Window::GetFocus() == &play; }));
    EXPECT_TRUE(win_->IsWindowVisible());
    EXPECT_EQ(win_->GetShuffle(), shuffleBefore);
    EXPECT_EQ(win_->dialogs, 0);
    EXPECT_TRUE(boxes_.empty());

    // Marked, the shuffle button is pressed by Space and by Return; Escape
    // on it presses nothing and closes nothing.
    shuffle.SetFocus();
    ASSERT_TRUE(Type({"space"}));
    ASSERT_TRUE(uitest::Wait([&] { return win_->GetShuffle() != shuffleBefore; })) << "Space";
    ASSERT_TRUE(Type({"Return"}));
    ASSERT_TRUE(uitest::Wait([&] { return win_->GetShuffle() == shuffleBefore; })) << "Return";
    ASSERT_TRUE(Type({"Escape", "Tab"}));
    ASSERT_TRUE(uitest::Wait([&] { return Window::GetFocus() == &win_->GetButton(W::kSlotLyrics); }));
    EXPECT_EQ(win_->GetShuffle(), shuffleBefore);
    EXPECT_TRUE(win_->IsWindowVisible());

    // ADD in the playlist below is pressed the same way: its menu opens.
    Window* add = win_->GetPlayList()->GetDlgItem(CPlayListDlg::kAddButtonId);
    ASSERT_NE(add, nullptr);
    add->SetFocus();
    ASSERT_TRUE(Type({"Return"}));
    ASSERT_TRUE(uitest::Wait([&] { return dynamic_cast<CSkinMenu*>(Window::GetCapture()) != nullptr; }));
    ASSERT_TRUE(Type({"Escape"}));
    EXPECT_TRUE(uitest::Wait([&] { return Window::GetCapture() == nullptr; }));
    EXPECT_TRUE(win_->IsWindowVisible());
}

TEST_F(MainWindowKeys, F10AndAltLettersOpenTheMenuBarAndTheArrowsWalkItRound)
{
    CMenuEx* bar = win_->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    auto open = [&](int item) { return [=] { return IsMenuTracking() && bar->GetOpenItem() == item; }; };
    mainwindowtest::Script script;
    script.Then([&] { ASSERT_TRUE(Type({"F10"})); })
        .When("File open", open(0), [&] { ASSERT_TRUE(Type({"Right"})); })
        .When("Play open", open(1), [&] { ASSERT_TRUE(Type({"Left", "Left"})); })
        .When("Help open, round the left end", open(3), [&] { ASSERT_TRUE(Type({"Right"})); })
        .When("File open, round the right end", open(0), [&] { ASSERT_TRUE(Type({"Escape"})); })
        .When("the menu closed", [] { return !IsMenuTracking(); }, [&] { ASSERT_TRUE(Type({"alt+o"})); })
        // Opened from the keyboard, "UCC editor" is lit: Down reaches
        // "Preferences...".
        .When("Option open", open(2), [&] { ASSERT_TRUE(Type({"Down", "Return"})); })
        .When("the preferences asked for", [&] { return win_->dialogs == 1; });
    ASSERT_TRUE(script.Start());
    ASSERT_TRUE(script.RunToEnd()) << script.Failure();
    EXPECT_FALSE(IsMenuTracking());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(win_->IsWindowVisible());
}

TEST_F(MainWindowKeys, ThePullDownsTakeUpDownReturnAndEscape)
{
    auto menuOpen = [] { return dynamic_cast<CSkinMenu*>(Window::GetCapture()) != nullptr; };
    win_->GetButton(W::kSlotTransferPullDown).SetFocus();
    ASSERT_TRUE(Type({"Return"}));
    ASSERT_TRUE(uitest::Wait(menuOpen));
    ASSERT_TRUE(Type({"Up", "Escape"}));
    ASSERT_TRUE(uitest::Wait([&] { return !menuOpen(); }));
    EXPECT_TRUE(boxes_.empty()) << "Escape chose nothing";
    // "To Mobile" with Down and Return: signed out, it asks for the
    // sign-in, which without a service says there is none.
    ASSERT_TRUE(Type({"space"}));
    ASSERT_TRUE(uitest::Wait(menuOpen));
    ASSERT_TRUE(Type({"Down", "Return"}));
    ASSERT_TRUE(uitest::Wait([&] { return !boxes_.empty(); }));
    EXPECT_FALSE(menuOpen());
    EXPECT_TRUE(win_->IsWindowVisible());
}

TEST_F(MainWindowKeys, ThePersonalPullDownGivesItsWidestEntryRoom)
{
    win_->OnSignedIn(0);
    win_->OnButtonCommand(W::kIdPersonalPullDown);
    auto* menu = dynamic_cast<CSkinMenu*>(Window::GetCapture());
    ASSERT_NE(menu, nullptr);
    // Its right edge stays under the personal bar's.
    EXPECT_EQ(menu->GetWindowRect().right, win_->ClientToScreen(Point{W::kPersonalRect.right, 0}).x);
    TextTrace trace;
    menu->Invalidate(false);
    menu->RenderToBitmap();
    size_t entries = 0;
    for (const DrawnText& t : trace.Texts()) {
        ++entries;
        SCOPED_TRACE(t.text);
        EXPECT_FALSE(t.ellipsized);
        // As much room after the text as before it.
        EXPECT_LE(t.logical.right, menu->GetClientRect().right - CSkinMenu::kTextInset)
            << "laid out to " << t.logical.right << " in " << t.font.Face() << " at " << t.pixelSize << " px";
    }
    EXPECT_EQ(entries, 5u);
    uitest::Screenshot(uitest::ArtifactPath("personal_pull_down.png"));
    menu->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(Window::GetCapture(), nullptr);
}

// --- the running program --------------------------------------------------

namespace {

constexpr Size kSignIn{473, 283};

}  // namespace

TEST(TheProgramFromTheKeyboard, TabSpaceReturnAndThePullDownWorkItAndNoKeyClosesIt)
{
    KVO_REQUIRE_DISPLAY();
    RunningProgram program;
    // A sign-in server that is named is enough for the sign-in to open.
    program.AddEnv("KVO_SIGNIN_ADDR=127.0.0.1:9");
    const auto songs = program.WriteSongs({"A"}, 30);
    ASSERT_TRUE(program.Start({"/open", songs[0]})) << program.Said();
    const unsigned long main = program.MainWindow()->id;

    // Nothing marked: Escape, Return and Space press nothing, close nothing.
    ASSERT_TRUE(RunningProgram::TypeInto(main, {"Escape", "Return", "space"}));
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(program.MainWindow());
    EXPECT_EQ(program.Title(), "KVO Studio");

    // The first Tab marks Play, Space plays the listed song.
    ASSERT_TRUE(RunningProgram::TypeInto(main, {"Tab", "space"}));
    EXPECT_TRUE(program.WaitUntil([&] { return program.Title() == "Singer - A"; }, uitest::kWaitMs))
        << program.Title();

    // Thirteen Tabs on, "Transfer KVO": Space drops it, Down and Return
    // choose "To Mobile", which first asks for the sign-in.
    std::vector<std::string> keys(13, "Tab");
    keys.push_back("space");
    ASSERT_TRUE(RunningProgram::TypeInto(main, keys));
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(uitest::Xdo({"key", "Down"}));
    ASSERT_TRUE(uitest::Xdo({"key", "Return"}));
    auto signIn = program.WaitForWindow(kSignIn, uitest::kWaitMs);
    ASSERT_TRUE(signIn) << "no sign-in after To Mobile";
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(RunningProgram::TypeInto(signIn->id, {"Escape"}));
    ASSERT_TRUE(program.WaitForNoWindow(kSignIn, uitest::kWaitMs));

    // The focus came back to the pull-down: four back is SIGN IN, which
    // Return presses.
    ASSERT_TRUE(RunningProgram::TypeInto(main, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Return"}));
    signIn = program.WaitForWindow(kSignIn, uitest::kWaitMs);
    ASSERT_TRUE(signIn) << "no sign-in after Return on SIGN IN";
    ASSERT_TRUE(program.Sync());
    ASSERT_TRUE(RunningProgram::TypeInto(signIn->id, {"Escape"}));
    ASSERT_TRUE(program.WaitForNoWindow(kSignIn, uitest::kWaitMs));

    // Escape on a marked button closes nothing either.
    ASSERT_TRUE(RunningProgram::TypeInto(main, {"Escape"}));
    ASSERT_TRUE(program.Sync());
    EXPECT_TRUE(program.MainWindow());
    EXPECT_EQ(program.Title(), "Singer - A");
    program.End();
}

TEST(TheProgramFromTheKeyboard, F10AndTheArrowsReachTheMenusEntries)
{
    KVO_REQUIRE_DISPLAY();
    RunningProgram program;
    ASSERT_TRUE(program.Start({})) << program.Said();
    const unsigned long main = program.MainWindow()->id;
    const std::vector<unsigned long> alone = program.Windows();
    auto chooseAndClose = [&](const std::vector<std::string>& keys, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(RunningProgram::TypeInto(main, {"F10"}));
        ASSERT_TRUE(program.Sync());  // the pull-down holds the keys now
        for (const std::string& key : keys)
            ASSERT_TRUE(uitest::Xdo({"key", key}));
        const auto opened = program.WaitForNewWindow(alone, uitest::kWaitMs);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(program.Sync());
        ASSERT_TRUE(RunningProgram::TypeInto(*opened, {"Escape"}));
        ASSERT_TRUE(program.WaitForWindowGone(*opened, uitest::kWaitMs));
    };
    // Round the bar's left end to Help, down to "About KVO Studio".
    chooseAndClose({"Left", "Down", "Down", "Down", "Return"}, "Help > About");
#if !defined(__SANITIZE_THREAD__)
    // GTK's file chooser reads folders on GLib's worker threads, whose hand-over
    // the thread sanitizer cannot see into.
    chooseAndClose({"Right", "Left", "Down", "Up", "Return"}, "File > Open file...");
#endif
    EXPECT_TRUE(program.MainWindow());
    EXPECT_EQ(program.Title(), "KVO Studio");
    program.End();
}
