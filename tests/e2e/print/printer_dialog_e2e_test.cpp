// The printer dialog on a private X server, listing the queues of a private CUPS scheduler,
// driven with xdotool. Screenshots of the dialog stay in the test's artefact folder.

#include <gtest/gtest.h>

#include <string>

#include "e2e/print/e2e_support.h"
#include "host/printer_dialog.h"

namespace {

using namespace e2e;
namespace pd = WebView::printer_dialog;

constexpr char kLongName[] = "Accounting_Department_Colour_Laser_Printer_Second_Floor_East_Wing";

Rgb ToRgb(pd::Rgb c) {
    return {c.r, c.g, c.b};
}

class PrinterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ArtefactFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(x_.Start(folder_)) << "Xvfb did not start";
        ASSERT_TRUE(cups_.Start(folder_)) << "cupsd did not start";
        env_ = Merge(Merge(x_.Env(), cups_.Env()), {{"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}});
    }

    // Starts the dialog and waits until it is on screen; its window id and placement.
    void OpenDialog() {
        ASSERT_TRUE(shell_.Start({std::string(PELNOR_BIN_DIR) + "/printer_dialog_shell"}, env_,
                                 folder_ + "/shell.log"));
        const auto window = FindWindow(env_, "Select Printer.*", milliseconds(20000));
        ASSERT_TRUE(window) << shell_.Log();
        window_ = *window;
        const auto geometry = GetGeometry(env_, window_);
        ASSERT_TRUE(geometry);
        geometry_ = *geometry;
        layout_ = pd::LayoutInPixels(pd::kBaseUnitX, pd::kBaseUnitY);
        // A mapped window is not yet a drawn one: on a loaded machine the first frame can come
        // well after the window is found. Wait until the frame and the Cancel button, which
        // every variant of the dialog has, are on screen.
        const std::string shot = folder_ + "/dialog-first-frame.png";
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Screenshot(env_, shot) &&
                       Pixel(shot, 3, 3) == ToRgb(pd::kDialogBackground) &&
                       Pixel(shot, layout_.cancelButton.x + 6, layout_.cancelButton.y + 6) ==
                           ToRgb(pd::kCancelFill);
            },
            milliseconds(20000)))
            << "the dialog was not drawn";
    }

    // The shell's last line once it has ended.
    std::string Outcome() {
        const auto code = shell_.Wait(milliseconds(10000));
        EXPECT_EQ(code, 0) << shell_.Log();
        const std::string log = shell_.Log();
        if (log.find("cancelled\n") != std::string::npos) return "cancelled";
        const auto chosen = log.find("chosen: ");
        if (chosen == std::string::npos) return "none";
        return log.substr(chosen + 8, log.find('\n', chosen) - chosen - 8);
    }

    // Centre of a row of the list, in screen coordinates.
    std::pair<int, int> RowCentre(int row) const {
        return {geometry_.x + layout_.list.x + layout_.list.width / 3,
                geometry_.y + layout_.list.y + row * pd::kRowHeight + pd::kRowHeight / 2};
    }
    std::pair<int, int> Centre(const pd::Rect& r) const {
        return {geometry_.x + r.x + r.width / 2, geometry_.y + r.y + r.height / 2};
    }
    std::optional<Rgb> Pixel(const std::string& shot, int x, int y) const {
        return PixelAt(shot, geometry_.x + x, geometry_.y + y);
    }

    std::string folder_;
    XServer x_;
    PrivateCups cups_;
    std::map<std::string, std::string> env_;
    Process shell_;
    std::string window_;
    WindowGeometry geometry_;
    pd::Layout layout_;
};

TEST_F(PrinterDialogTest, ListsCupsQueuesDefaultFirstAndPrintsToTheClickedOne) {
    ASSERT_TRUE(cups_.AddPdfQueue("b_office"));
    ASSERT_TRUE(cups_.AddPdfQueue("A_Lab"));
    ASSERT_TRUE(cups_.AddPdfQueue(kLongName));
    ASSERT_TRUE(cups_.SetDefault("b_office"));
    OpenDialog();

    const std::string log = shell_.Log();
    EXPECT_NE(log.find(std::string("printer: b_office*\nprinter: A_Lab\nprinter: ") + kLongName +
                       "\nshown\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(geometry_.width, layout_.client.width);
    EXPECT_EQ(geometry_.height, layout_.client.height);
    // Centred on the 1280 x 800 screen.
    EXPECT_EQ(geometry_.x, (1280 - layout_.client.width) / 2);
    EXPECT_EQ(geometry_.y, (800 - layout_.client.height) / 2);

    const std::string shot = folder_ + "/dialog.png";
    ASSERT_TRUE(Screenshot(env_, shot));
    const int cardLeft = layout_.list.x + pd::kCardInsetX + 5;
    const int rowMiddle = layout_.list.y + pd::kRowHeight / 2;
    EXPECT_EQ(Pixel(shot, 3, 3), ToRgb(pd::kDialogBackground));
    EXPECT_EQ(Pixel(shot, cardLeft, rowMiddle), ToRgb(pd::kSelectedRowFill));  // first row
    EXPECT_EQ(Pixel(shot, cardLeft, rowMiddle + pd::kRowHeight), ToRgb(pd::kRowFill));
    EXPECT_EQ(Pixel(shot, layout_.list.x + 1, rowMiddle), ToRgb(pd::kListBackground));
    EXPECT_EQ(Pixel(shot, layout_.printButton.x + 6, layout_.printButton.y + 6),
              ToRgb(pd::kPrintFill));
    EXPECT_EQ(Pixel(shot, layout_.cancelButton.x + 6, layout_.cancelButton.y + 6),
              ToRgb(pd::kCancelFill));
    // The default row's badge, white on the selected row, 10 px inside the right edge.
    const int badgeX = layout_.list.width - pd::kCardInsetX - pd::kBadgeRightInset - 6;
    EXPECT_EQ(Pixel(shot, layout_.list.x + badgeX, rowMiddle - pd::kBadgeHeight / 2 + 2),
              ToRgb(pd::kSelectedBadgeFill));

    // Enter does nothing: the dialog stays.
    ASSERT_TRUE(Key(env_, window_, "Return"));
    EXPECT_FALSE(WaitUntil([&] { return !shell_.Running(); }, milliseconds(700)));

    // Choose the second row, then Print.
    const auto [rowX, rowY] = RowCentre(1);
    ASSERT_TRUE(Click(env_, rowX, rowY));
    const std::string chosenShot = folder_ + "/dialog-second-row.png";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Screenshot(env_, chosenShot) &&
                   Pixel(chosenShot, cardLeft, rowMiddle + pd::kRowHeight) ==
                       ToRgb(pd::kSelectedRowFill);
        },
        milliseconds(5000)));
    const auto [printX, printY] = Centre(layout_.printButton);
    ASSERT_TRUE(Click(env_, printX, printY));
    EXPECT_EQ(Outcome(), "A_Lab");
}

TEST_F(PrinterDialogTest, DoubleClickPrintsAtOnce) {
    ASSERT_TRUE(cups_.AddPdfQueue("Second"));
    ASSERT_TRUE(cups_.AddPdfQueue(kLongName));  // the default: first and selected
    ASSERT_TRUE(cups_.SetDefault(kLongName));
    OpenDialog();
    // A long default name ends in an ellipsis before the badge.
    const std::string shot = folder_ + "/dialog-long-default.png";
    ASSERT_TRUE(Screenshot(env_, shot));
    const int rowMiddle = layout_.list.y + pd::kRowHeight / 2;
    const int badgeLeft =
        layout_.list.x + layout_.list.width - pd::kCardInsetX - pd::kBadgeLeftInset;
    EXPECT_EQ(Pixel(shot, badgeLeft - 3, rowMiddle), ToRgb(pd::kSelectedRowFill));
    EXPECT_EQ(Pixel(shot, badgeLeft + 2, rowMiddle - 8), ToRgb(pd::kSelectedBadgeFill));
    const auto [x, y] = RowCentre(1);
    ASSERT_TRUE(Click(env_, x, y, 2));
    EXPECT_EQ(Outcome(), "Second");
}

TEST_F(PrinterDialogTest, EscapeCancels) {
    ASSERT_TRUE(cups_.AddPdfQueue("Only"));
    OpenDialog();
    ASSERT_TRUE(Key(env_, window_, "Escape"));
    EXPECT_EQ(Outcome(), "cancelled");
}

// The application asked to quit while the dialog was open: the dialog ends as cancelled and
// the quit reaches the application's loop.
TEST_F(PrinterDialogTest, QuitWhileOpenCancelsAndPassesTheQuitOn) {
    ASSERT_TRUE(cups_.AddPdfQueue("Only"));
    ASSERT_TRUE(shell_.Start(
        {std::string(PELNOR_BIN_DIR) + "/printer_dialog_shell", "--quit-after", "1000"}, env_,
        folder_ + "/shell.log"));
    EXPECT_EQ(Outcome(), "cancelled");
    EXPECT_NE(shell_.Log().find("shown\n"), std::string::npos) << shell_.Log();
    EXPECT_NE(shell_.Log().find("quit: 7\n"), std::string::npos) << shell_.Log();
}

TEST_F(PrinterDialogTest, CancelButtonCancels) {
    ASSERT_TRUE(cups_.AddPdfQueue("Only"));
    OpenDialog();
    const auto [x, y] = Centre(layout_.cancelButton);
    ASSERT_TRUE(Click(env_, x, y));
    EXPECT_EQ(Outcome(), "cancelled");
}

TEST_F(PrinterDialogTest, WithoutPrintersShowsTheNoticeAndOnlyCancel) {
    OpenDialog();
    const std::string shot = folder_ + "/dialog-empty.png";
    ASSERT_TRUE(Screenshot(env_, shot));
    // No list and no Print button: the dialog's own colour where they would be.
    EXPECT_EQ(Pixel(shot, layout_.list.x + 3, layout_.list.y + 3), ToRgb(pd::kDialogBackground));
    EXPECT_EQ(Pixel(shot, layout_.printButton.x + 6, layout_.printButton.y + 6),
              ToRgb(pd::kDialogBackground));
    EXPECT_EQ(Pixel(shot, layout_.cancelButton.x + 6, layout_.cancelButton.y + 6),
              ToRgb(pd::kCancelFill));
    // The notice is drawn: light text on its first line.
    const auto& notice = layout_.emptyNotice;
    EXPECT_GT(MaxBrightness(shot, geometry_.x + notice.x, geometry_.y + notice.y, notice.width, 18),
              0.8);

    // A click where Print would be does nothing; Enter neither; Escape ends it as cancelled.
    const auto [px, py] = Centre(layout_.printButton);
    ASSERT_TRUE(Click(env_, px, py));
    ASSERT_TRUE(Key(env_, window_, "Return"));
    EXPECT_FALSE(WaitUntil([&] { return !shell_.Running(); }, milliseconds(700)));
    ASSERT_TRUE(Key(env_, window_, "Escape"));
    EXPECT_EQ(Outcome(), "cancelled");
}

}  // namespace
