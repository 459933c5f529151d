// Start-up: each failure while the window is built or first shown gives one
// error box and the program ends with exit code 0, its window never shown.
// Each case runs the real entry routine in a process of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "flash/FlashControl.h"
#include "main/Main.h"
#include "tests/support/FakeMediaService.h"
#include "vcl/FormStream.h"
#include "vcl/OleCtrls.h"
#include "vcl/Resources.h"
#include "vcl/TestHooks.h"

using namespace vcl;

namespace {

// The linked designed window, as a tree to change.
FormObject LinkedForm() {
    // The resource is parsed again on each call and the tree is returned by value, so a case can
    // change it without touching the linked bytes.
    const TResource* r = FindResource(RT_RCDATA, "TFORM1");
    EXPECT_NE(r, nullptr);
    return ReadForm(r->data, r->size);
}

// Searches only the direct children of the root. A miss records a test failure and returns a
// shared dummy, so callers can write through the result without a null check.
FormProperty* Property(FormObject& tree, const std::string& component, const std::string& property) {
    for (FormObject& c : tree.children)
        if (c.name == component)
            for (FormProperty& p : c.properties)
                if (p.name == property) return &p;
    ADD_FAILURE() << component << "." << property;
    static FormProperty none;
    return &none;
}

// Links a changed designed window in place of the real one.
void UseForm(const FormObject& tree) {
    // Static because the resource table keeps a bare pointer into it and is read after this
    // function has returned. A second call replaces the bytes of the first.
    static std::vector<std::uint8_t> bytes;
    bytes = WriteForm(tree);
    // Works on a copy of the table and redirects only the RT_RCDATA entries, so the other
    // resources, such as the icon, stay linked as they were.
    std::vector<TResource> table = ResourceTable();
    for (TResource& r : table)
        if (r.type == RT_RCDATA) {
            r.data = bytes.data();
            r.size = bytes.size();
        }
    SetResourceTable(table);
}

// "TGIFImage" with 4 bytes of data gives 1 + 9 + 4 + 4 = 18 bytes: v[0] is 9, the count 04 00 00
// 00 sits at 10 to 13, and the data starts at 14.
std::vector<std::uint8_t> PictureValue(const std::string& className, const std::vector<std::uint8_t>& data) {
    // [length of the class name][class name][u32 count][the picture's bytes]
    std::vector<std::uint8_t> v(1 + className.size() + 4 + data.size());
    v[0] = static_cast<std::uint8_t>(className.size());
    std::copy(className.begin(), className.end(), v.begin() + 1);
    const auto n = static_cast<std::uint32_t>(data.size());
    // Writes the count low byte first, whatever the byte order of the machine.
    for (std::size_t i = 0; i < 4; ++i) v[1 + className.size() + i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(data.begin(), data.end(), v.begin() + 1 + static_cast<std::ptrdiff_t>(className.size()) + 4);
    return v;
}

// Runs the entry routine and reports, on stderr, the boxes shown, the result
// and whether a window was ever visible; then ends the process with the
// routine's result.
[[noreturn]] void RunEntryRoutine() {
    static FakeMediaService service;
    TMediaPlayer::SetMediaService(&service);
    std::string boxes;
    int count = 0;
    // The presenter refers to locals of this function. They stay alive for as long as it can be
    // called, because the function ends the process and does not return.
    Application->SetErrorBoxPresenter([&](const std::string& caption, const std::string& text) {
        ++count;
        boxes += "[" + caption + "|" + text + "]";
    });
    // A start that gets as far as the message loop ends it at once.
    QMetaObject::invokeMethod(qApp, [] { Application->Terminate(); }, Qt::QueuedConnection);
    const int result = ProgramMain();
    // Form1 is tested first because a failure while the window is being built leaves it null.
    const bool shown = Form1 && Form1->Window() && Form1->Window()->isVisible();
    // Goes to stderr because EXPECT_EXIT matches its pattern against what the child process wrote
    // there.
    std::fprintf(stderr, "boxes=%d %s result=%d shown=%d form=%s\n", count, boxes.c_str(), result, shown ? 1 : 0,
                 Form1 ? "set" : "null");
    std::fflush(stderr);
    // Leaves at once, without running static destructors or exit handlers, so the exit code is
    // exactly the result of the entry routine.
    _exit(result);
}

// Builds a regular expression, not plain text: the brackets and the bar are escaped here, and
// callers escape the dots in their own text. They also append the expected form= part, which
// differs by case.
std::string Box(const std::string& text) {
    return "boxes=1 \\[" + Application->Title() + "\\|" + text + "\\] result=0 shown=0";
}

// The statement inside EXPECT_EXIT runs in the child process, so the emptied table, and likewise
// the failure switches set in the cases below, need no resetting afterwards.
TEST(StartupDeathTest, AMissingFormResourceIsReportedByName) {
    EXPECT_EXIT(
        {
            SetResourceTable({});
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), Box("Resource TForm1 not found\\.") + " form=null");
}

// The class is a known one but its data stops after four bytes, so decoding fails. The pattern
// fixes the control and property and leaves the decoder's own wording open.
TEST(StartupDeathTest, AnUndecodablePictureNamesItsControlAndProperty) {
    EXPECT_EXIT(
        {
            FormObject tree = LinkedForm();
            Property(tree, "start", "Picture.Data")->value.bytes = PictureValue("TGIFImage", {'G', 'I', 'F', '8'});
            UseForm(tree);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), "boxes=1 \\[[^|]*\\|Error reading start\\.Picture\\.Data: .+\\] result=0 shown=0 form=null");
}

// The expected text carries the "Error reading" prefix with component and property, which shows
// that the failure arises while the reader sets OnTimer.
TEST(StartupDeathTest, NoTimerLeftIsReportedByTheFormReader) {
    EXPECT_EXIT(
        {
            vcl::testing::SetTimersFail(true);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), Box("Error reading Timer1\\.OnTimer: Not enough timers available\\.") + " form=null");
}

// Here the box holds the bare message, without the reader's prefix that the timer case has.
TEST(StartupDeathTest, AMovieControlThatCannotBeCreated) {
    EXPECT_EXIT(
        {
            TOleControl::SetCreateFailsForTesting(true);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), Box("Class not registered\\.") + " form=null");
}

// Replaces the stored state with 200 equal bytes. The pattern asks only for one box with some text
// in it, not for a certain message.
TEST(StartupDeathTest, AMovieControlThatCannotBeBroughtUpFromItsStoredState) {
    EXPECT_EXIT(
        {
            FormObject tree = LinkedForm();
            Property(tree, "ShockwaveFlash1", "ControlData")->value.bytes.assign(200, 0x5A);
            UseForm(tree);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), "boxes=1 \\[[^|]*\\|[^|]+\\] result=0 shown=0 form=null");
}

// The only failing case that expects form=set: the window has been built by then, and the error
// comes when it is first shown.
TEST(StartupDeathTest, AMovieControlThatCannotBeActivated) {
    EXPECT_EXIT(
        {
            TOleControl::SetActivateFailsForTesting(true);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), Box("OLE control activation failed\\.") + " form=set");
}

// Throws from its constructor a type from the standard library, so a handler for the vcl
// exceptions alone would not catch it.
class TBoom : public TComponent {
public:
    explicit TBoom(TComponent* owner) : TComponent(owner) { throw std::runtime_error("not an Exception"); }
};

// The class is registered before the start, so that the reader can create it by name. The text of
// the runtime_error must not turn up in the box.
TEST(StartupDeathTest, AFailureOfNoKnownKindShowsAnEmptyBox) {
    EXPECT_EXIT(
        {
            RegisterClass("TBoom", [](TComponent* o) { return new TBoom(o); });
            FormObject tree = LinkedForm();
            FormObject boom;
            boom.className = "TBoom";
            boom.name = "Boom";
            tree.children.push_back(boom);
            UseForm(tree);
            RunEntryRoutine();
        },
        ::testing::ExitedWithCode(0), Box("") + " form=null");
}

// The two spaces after boxes=0 are intended: the list of boxes printed between them is empty.
TEST(StartupDeathTest, ANormalStartShowsTheWindowAndNoBox) {
    EXPECT_EXIT(RunEntryRoutine(), ::testing::ExitedWithCode(0), "boxes=0  result=0 shown=1 form=set");
}

// Does not use RunEntryRoutine, whose queued call would end the message loop at once. The call
// queued here measures first and ends the loop itself.
TEST(StartupDeathTest, AMinimisedStartComesBackAtTheDesignedBounds) {
    EXPECT_EXIT(
        {
            static FakeMediaService service;
            TMediaPlayer::SetMediaService(&service);
            Application->SetStartupShowCommand(7);
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    // Read before the window is restored, since the next statement changes the
                    // state.
                    const int minimised = Form1->WindowState() == wsMinimized;
                    Form1->Window()->setWindowState(Qt::WindowNoState);
                    // Lets the pending window events reach Form1, so that the state and size
                    // printed below are those after the restore.
                    QApplication::processEvents();
                    std::fprintf(stderr, "minimised=%d state=%d size=%dx%d\n", minimised, Form1->WindowState(),
                                 Form1->Width(), Form1->Height());
                    std::fflush(stderr);
                    Application->Terminate();
                },
                Qt::QueuedConnection);
            _exit(ProgramMain());
        },
        ::testing::ExitedWithCode(0), "minimised=1 state=0 size=1283x988");
}

TEST(Startup, TheDesignedWindowScalesOnlyWhereTheDesktopDiffers) {
    FakeMediaService service;
    TMediaPlayer::SetMediaService(&service);
    Application->CreateForm(Form1);
    EXPECT_EQ(Form1->back->Width(), 100);
    EXPECT_EQ(Form1->control->Width(), 700);
    EXPECT_EQ(Form1->back->Font().Height, -19);
    delete Form1;

    // At 144 dpi the form font grows to 17 pixels, and what was laid out for
    // a text height of 13 grows with it; the pictures keep their own size.
    vcl::testing::SetScreenDensity(144);
    // The height is measured, not assumed, because the font that stands behind this name differs
    // between machines. With a height of 20, a width of 700 becomes 700 * 20 / 13 = 1076.9,
    // rounded to 1077.
    QFont font("MS Sans Serif");
    font.setPixelSize(17);
    const int h = QFontMetrics(font).height();
    // With a height of 13 the factor would be 1, and the checks below would pass without any
    // scaling.
    ASSERT_NE(h, 13);
    Application->CreateForm(Form1);
    EXPECT_EQ(Form1->control->Width(), static_cast<int>(std::lround(700.0 * h / 13)));
    EXPECT_EQ(Form1->back->Width(), static_cast<int>(std::lround(100.0 * h / 13)));
    EXPECT_EQ(Form1->ShockwaveFlash1->Left(), static_cast<int>(std::lround(992.0 * h / 13)));
    EXPECT_EQ(Form1->back->Font().Height, static_cast<int>(std::lround(-19.0 * h / 13)));
    EXPECT_EQ(Form1->start->Width(), 650);
    EXPECT_EQ(Form1->start->Height(), 504);
    delete Form1;
    Form1 = nullptr;
    // These cases share one process, so the density and the media service are put back for the
    // tests that follow.
    vcl::testing::SetScreenDensity(0);
    TMediaPlayer::SetMediaService(nullptr);
}

// Unlike the death tests, this one changes the resource table of the test process itself, so it
// saves the table and restores it at the end.
TEST(Startup, APictureOfAnUnknownClassLoadsAsNoPictureWithoutAnError) {
    FakeMediaService service;
    TMediaPlayer::SetMediaService(&service);
    const std::vector<TResource> saved = ResourceTable();
    FormObject tree = LinkedForm();
    Property(tree, "start", "Picture.Data")->value.bytes = PictureValue("TJPEGImage", {1, 2, 3});
    UseForm(tree);
    Application->CreateForm(Form1);
    EXPECT_EQ(Form1->start->Picture().Graphic(), nullptr);
    // Another picture of the same form must still load, which shows that the unknown class affects
    // only its own control.
    EXPECT_NE(Form1->SelectImage->Picture().Graphic(), nullptr);
    delete Form1;
    Form1 = nullptr;
    SetResourceTable(saved);
    TMediaPlayer::SetMediaService(nullptr);
}

// The root case gives "//main.swf" because a slash is added even after a folder that already ends
// in one. The Korean case checks the path both as UTF-8 and as UTF-16.
TEST(Startup, TheMediaFolderIsTheExecutablesWhateverTheWorkingFolder) {
    FakeMediaService service;
    TMediaPlayer::SetMediaService(&service);
    const struct {
        const char* exe;
        const char* mediaDir;
        const char16_t* movie;
    } cases[] = {
        {"/opt/ostrevin/bin/ostrevin", "/opt/ostrevin/bin", u"/opt/ostrevin/bin/main.swf"},
        {"/ostrevin", "/", u"//main.swf"},
        {"/srv/전시/ostrevin", "/srv/전시", u"/srv/전시/main.swf"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Moves away from the starting folder, so that a path taken from the working folder would show
    // up as /tmp. The old folder is restored at the end because the whole process shares it.
    ASSERT_EQ(chdir("/tmp"), 0);
    for (const auto& c : cases) {
        vcl::testing::SetExecutablePath(c.exe);
        Application->CreateForm(Form1);
        EXPECT_EQ(Form1->mediaDir, c.mediaDir);
        EXPECT_EQ(Form1->ShockwaveFlash1->Movie(), c.movie);
        delete Form1;
        Form1 = nullptr;
    }
    vcl::testing::SetExecutablePath("");
    Application->CreateForm(Form1);
    EXPECT_EQ(Form1->mediaDir, ExtractFileDir(ExecutablePath()));
    EXPECT_NE(Form1->mediaDir, "/tmp");
    delete Form1;
    Form1 = nullptr;
    ASSERT_EQ(chdir(cwd), 0);
    TMediaPlayer::SetMediaService(nullptr);
}

}  // namespace

namespace {

TEST(Startup, TheProgramIconIsLinkedInAndGivenToEveryWindow) {
    const TResource* icon = FindResource(RT_GROUP_ICON, "mainicon");
    ASSERT_NE(icon, nullptr) << "looked up without regard to case";
    const QIcon shown = QApplication::windowIcon();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown.availableSizes().contains(QSize(32, 32)));
}

}  // namespace
