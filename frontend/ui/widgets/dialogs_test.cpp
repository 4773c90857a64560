// Component checks of the dialogs, message boxes, input boxes and
// notifications, each in an overlay host shown on a private Xvfb and driven
// through the X server.
#include <gtest/gtest.h>

#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/alerts.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/overlay_host.h"
#include "tests/support/component.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using testing::ComponentWindow;
using testing::PumpUntil;

MessageOptions titled(std::string title) {
  MessageOptions o;
  o.title = std::move(title);
  return o;
}

// The window is declared first and so destroyed last, after the label and the host it shows. The
// theme and the content are in place before the window is shown.
struct Host {
  ComponentWindow w{640, 480};
  OverlayHost host;
  Gtk::Label body{"内容"};
  Host() {
    painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
    host.setContent(body);
    w.show(host);
  }
  // Into a field: a click gives it the keyboard, then all its text is replaced.
  void type(const std::string& field, const std::string& keys) {
    w.click(field);
    // The click reaches the field through the main loop, so the loop runs before any key is sent.
    testing::Pump(50ms);
    // Selecting everything makes the first typed key replace the old text.
    w.input().key("a", {"Control_L"});
    // Keys go by X key name. ASCII letters and digits are their own names, but the hyphen is
    // called "minus".
    for (char c : keys) w.input().key(c == '-' ? "minus" : std::string(1, c));
  }
};

TEST(Dialogs, ConfirmAnswersTrueFalseOrNothingWhenDismissed) {
  Host h;
  auto yes = MessageBox::showConfirm(&h.host, "您确定要退出吗？", "操作确认?", "取消", "退出");
  h.w.screenshot(testing::CurrentTestName(), "confirm.png");
  h.w.click("tw-dialog-confirm");
  // The answer arrives through the main loop. ASSERT stops the test here if it does not, so get()
  // is not asked of an unfinished task.
  ASSERT_TRUE(PumpUntil([&] { return yes.done(); }));
  EXPECT_EQ(yes.get(), std::optional<bool>(true));

  auto no = MessageBox::showConfirm(&h.host, "删除?", "确认操作", "取消", "确认", alerts::MessageType::warning);
  h.w.click("tw-dialog-cancel");
  ASSERT_TRUE(PumpUntil([&] { return no.done(); }));
  EXPECT_EQ(no.get(), std::optional<bool>(false));

  // A tap outside the dialog, then Escape: no value either time.
  auto outside = MessageBox::showConfirm(&h.host, "删除?", "确认操作");
  // The click below goes to a bare position and names no widget, so this lookup is what ties the
  // step to the open dialog.
  h.w.named("tw-dialog-confirm");
  auto [ox, oy] = h.w.centreOf(h.host);
  // Measured from the host's centre: in a host filling the 640 by 480 window this is (20, 10),
  // close to the top left corner and away from a centred dialog.
  h.w.input().click(ox - 300, oy - 230);
  ASSERT_TRUE(PumpUntil([&] { return outside.done(); }));
  EXPECT_EQ(outside.get(), std::nullopt);
  auto escaped = showAlertDialog(&h.host, "继续?");
  h.w.named("tw-dialog-confirm");
  h.w.input().key("Escape");
  ASSERT_TRUE(PumpUntil([&] { return escaped.done(); }));
  EXPECT_EQ(escaped.get(), std::nullopt);
  EXPECT_EQ(h.host.dialogCount(), 0u);
}

TEST(Dialogs, MessageBoxHeadersFollowTheKind) {
  Host h;
  // A custom message without an icon shows no header at all, even though a title is given.
  auto custom = MessageBox::show(&h.host, "自定义", alerts::MessageType::custom, titled("标题"));
  h.w.named("tw-message-text");
  EXPECT_EQ(h.w.find("tw-message-icon"), nullptr);
  EXPECT_EQ(h.w.find("tw-message-title"), nullptr);
  h.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return custom.done(); }));

  // With an icon the header appears, and since no title is set it falls back to the default text.
  MessageOptions withIcon;
  withIcon.customIcon = "starred-symbolic";
  bool confirmed = false;
  withIcon.onConfirm = [&] { confirmed = true; };
  auto shown = MessageBox::show(&h.host, "提示内容", alerts::MessageType::custom, withIcon);
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(h.w.named("tw-message-title")).get_text(), "提示");
  h.w.screenshot(testing::CurrentTestName(), "custom.png");
  h.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return shown.done(); }));
  EXPECT_TRUE(confirmed);

  auto info = MessageBox::info(&h.host, "保存完毕");
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(h.w.named("tw-message-title")).get_text(), "信息");
  h.w.input().key("Escape");
  ASSERT_TRUE(PumpUntil([&] { return info.done(); }));

  // The processing dialog ignores taps outside; dismiss closes it.
  MessageBox::showLoading(&h.host);
  h.w.named("tw-loading-dialog");
  auto [ox, oy] = h.w.centreOf(h.host);
  h.w.input().click(ox - 300, oy - 230);
  // A tap that is ignored gives no event to wait for, so the test allows a fixed time before it
  // counts the dialogs.
  testing::Pump(200ms);
  EXPECT_EQ(h.host.dialogCount(), 1u);
  MessageBox::dismiss(&h.host);
  // Checked without running the loop: dismiss must take the dialog off the count at once.
  EXPECT_EQ(h.host.dialogCount(), 0u);
}

TEST(InputBoxes, IntegerBoxLimitsAndDropsBadInput) {
  Host h;
  // With a maximum of 100 the input 150 becomes 100, while a maximum of 0 means no upper limit and
  // 150 stays. Zero, negative numbers and letters close the box too, but the callback is not
  // called.
  struct Case {
    const char* typed;
    std::int64_t max;
    std::optional<std::int64_t> want;
  } cases[] = {{"150", 100, 100}, {"150", 0, 150}, {"0", 100, std::nullopt}, {"-3", 100, std::nullopt},
               {"abc", 100, std::nullopt}};
  for (const auto& c : cases) {
    // Declared anew for each case, so a dropped input is seen as empty and not as the previous
    // case's number.
    std::optional<std::int64_t> got;
    IntInputOptions o;
    o.max = c.max;
    o.value = 5;
    auto box = showIntInputBox(&h.host, [&](std::int64_t n) { got = n; }, o);
    h.type("tw-input-field", c.typed);
    h.w.click("tw-dialog-confirm");
    ASSERT_TRUE(PumpUntil([&] { return box.done(); })) << c.typed;
    EXPECT_EQ(got, c.want) << c.typed << " max " << c.max;
  }
}

TEST(InputBoxes, TextBoxKeepsItsDialogOpenUntilTheCheckAgrees) {
  Host h;
  int asked = 0;
  // The check refuses everything but "abc" and counts its calls, which shows when a press on
  // confirm has been handled.
  auto box = showTextInputBox(&h.host, "重命名", "旧名", [&](const std::string& t) {
    ++asked;
    return t == "abc";
  });
  h.w.named("tw-input-field");
  h.w.click("tw-dialog-confirm");
  PumpUntil([&] { return asked == 1; });
  // The extra time would let a dialog that closes by mistake finish, so the check for "not done"
  // means something.
  testing::Pump(100ms);
  EXPECT_FALSE(box.done());
  EXPECT_EQ(dynamic_cast<Gtk::Entry&>(h.w.named("tw-input-field")).get_text(), "旧名");
  h.type("tw-input-field", "abc");
  h.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return box.done(); }));
  EXPECT_EQ(box.get(), std::optional<std::string>("abc"));

  auto plain = showTextInputBox(&h.host, "备注", "");
  h.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return plain.done(); }));
  // Without a check an empty text is a valid answer, distinct from the missing value that cancel
  // gives below.
  EXPECT_EQ(plain.get(), std::optional<std::string>(""));
  auto cancelled = showTextInputBox(&h.host, "备注", "x");
  h.w.click("tw-dialog-cancel");
  ASSERT_TRUE(PumpUntil([&] { return cancelled.done(); }));
  EXPECT_EQ(cancelled.get(), std::nullopt);
}

TEST(Notifications, NothingWithoutAHostAndTheNewestReplacesTheCurrentBar) {
  // The application host is static and outlasts a single test, so the test starts by clearing it.
  OverlayHost::setApp(nullptr);
  showNotification("无处显示");  // no host yet: nothing, no error
  Host h;
  OverlayHost::setApp(&h.host);
  showNotification("第一条");
  showNotification("第二条", 3, alerts::MessageType::success);
  auto& text = dynamic_cast<Gtk::Label&>(h.w.named("tw-notification-text"));
  EXPECT_EQ(text.get_text(), "第二条");
  // The second message took the first one's place instead of queueing behind it.
  EXPECT_EQ(h.host.notifications().waiting(), 0u);
  h.w.screenshot(testing::CurrentTestName(), "notification.png");
  // Given a widget as its last argument, the call queues: the new message waits while the current
  // bar stays.
  showNotification("排队", 3, alerts::MessageType::info, &h.body);
  EXPECT_EQ(h.host.notifications().waiting(), 1u);
  // Cleared before the host on this stack frame is destroyed, or the static pointer would be left
  // dangling.
  OverlayHost::setApp(nullptr);
}


// A model moved by hand: changing its values tells nobody, so the test notifies the listeners
// after each change.
struct Batch : BatchProgress {
  models::ChangeNotifier n;
  double fraction = 0;
  bool stop = false;
  double progress() const override { return fraction; }
  bool cancelling() const override { return stop; }
  models::ChangeNotifier& notifier() override { return n; }
};

TEST(Dialogs, BatchProgressFollowsItsModelAndChoiceRowsAnswerTheirValue) {
  Host h;
  Batch batch;
  int presses = 0;
  auto* dialog = new BatchProgressDialog(batch, [&] {
    ++presses;
    batch.stop = true;
    batch.n.notifyListeners();
  });
  bool destroyed = false;
  // The swapped connection passes the flag's address as the first argument, which lets a lambda
  // without captures serve as the C callback.
  g_signal_connect_swapped(dialog->gobj(), "destroy", G_CALLBACK(+[](bool* flag) { *flag = true; }), &destroyed);
  auto shown = h.host.openDialog(dialog, false);
  auto& percent = dynamic_cast<Gtk::Label&>(h.w.named("tw-batch-percent"));
  EXPECT_EQ(percent.get_text(), "0%");
  batch.fraction = 0.375;
  batch.n.notifyListeners();
  testing::Pump(50ms);
  // 0.375 is 37.5 percent, shown rounded and not cut to 37.
  EXPECT_EQ(percent.get_text(), "38%");
  EXPECT_EQ(dynamic_cast<Gtk::Button&>(h.w.named("tw-batch-button")).get_label(), "取消");
  h.w.click("tw-batch-button");
  // The press only raises the model's stop flag; the dialog then changes its label and button
  // because the model notifies it.
  PumpUntil([&] { return presses == 1; });
  testing::Pump(50ms);
  EXPECT_TRUE(h.w.named("tw-batch-cancelling").get_visible());
  EXPECT_EQ(dynamic_cast<Gtk::Button&>(h.w.named("tw-batch-button")).get_label(), "关闭");
  h.w.screenshot(testing::CurrentTestName(), "batch.png");
  h.host.closeTop();
  // The task is finished as soon as closeTop() returns, while the widget's destruction is checked
  // only after the loop has run.
  ASSERT_TRUE(shown.done());
  testing::Pump(50ms);
  EXPECT_TRUE(destroyed);
  batch.n.notifyListeners();  // after the dialog went: nobody listens
  testing::Pump(50ms);
  EXPECT_FALSE(batch.n.hasListeners());

  auto* choices = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  // The last argument is both the dialog's answer and the end of the row's widget name, as in
  // tw-choice-7.
  choices->pack_start(*DialogDemoItem(&h.host, "view-sort-ascending-symbolic", 0xFF2196F3, "字符(升序)", 6));
  choices->pack_start(*DialogDemoItem(&h.host, "view-sort-descending-symbolic", 0xFF2196F3, "字符(降序)", 7));
  auto picked = h.host.openDialog(choices);
  h.w.click("tw-choice-7");
  ASSERT_TRUE(PumpUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.get(), json::value(7));
}

TEST(Dialogs, AnEditorDialogStaysOpenWhileItsActionAnswersFalse) {
  Host h;
  bool accept = false;
  int asked = 0;
  // Both variables are captured by reference, so changing accept later alters the answer to the
  // next press.
  auto editor = showEditorDialog(&h.host, new Gtk::Label("赔率"), [&]() -> async::Task<bool> {
    ++asked;
    co_return accept;
  });
  h.w.click("tw-dialog-confirm");
  PumpUntil([&] { return asked == 1; });
  testing::Pump(50ms);
  EXPECT_FALSE(editor.done());
  accept = true;
  h.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return editor.done(); }));
  // Two presses, two calls: the refused attempt is not repeated by itself.
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace tw::ui::widgets
