#include "vcl/Application.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

#include <unistd.h>

#include <vector>

#include "vcl/Forms.h"
#include "vcl/Resources.h"
#include "vcl/TestHooks.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

// The one exception handler of the application: an Exception that leaves
// `body` is shown in the error box, and the program goes on.
template <class Body>
void Guarded(Body&& body) {
    try {
        body();
    } catch (const Exception& e) {
        if (Application) Application->HandleException(&e);
    } catch (...) {
        if (Application) Application->HandleException(nullptr);
    }
}

std::string gExecutablePath;

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    title_ = DefaultTitle(ExecutablePath());
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    // Nothing on this desktop needs bringing up before the first form.
}

void TApplication::FormCreated(TForm* form) {
    if (!mainForm_) mainForm_ = form;
    // The window exists from here on, hidden, in the state it will be shown
    // in; its normal place stays the designed one, where a restore puts it.
    if (QWidget* w = form->Window()) {
        if (form->WindowState() == wsMaximized) w->setWindowState(Qt::WindowMaximized);
    }
}

void TApplication::Run() {
    TForm* form = mainForm_;
    if (form) {
        if (showCommand_ == kShowMaximized) form->windowState_ = wsMaximized;
        else if (showCommand_ == kShowMinNoActive) form->windowState_ = wsMinimized;
        if (form->windowState_ == wsMinimized) {
            // Started minimised: restored, the window comes back at its
            // designed bounds.
            form->SetBounds(form->DesignedLeft(), form->DesignedTop(), form->DesignedWidth(),
                            form->DesignedHeight());
        }
        form->Show();
    }
    if (terminated_) return;
    QApplication::exec();
    terminated_ = true;
}

void TApplication::Terminate() {
    terminated_ = true;
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string TApplication::DefaultTitle(const std::string& exePath) {
    const auto slash = exePath.rfind('/');
    std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    QString q = QString::fromStdString(name);
    if (q.isEmpty()) return {};
    const int first = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(first) + q.mid(first).toLower()).toStdString();
}

void TApplication::ShowException(const Exception& e) {
    const std::string text = ErrorBoxText(e.Message());
    if (presenter_) {
        presenter_(title_, text);
        return;
    }
    QWidget* parent = nullptr;
    if (mainForm_ && mainForm_->Window() && mainForm_->Window()->isVisible()) parent = mainForm_->Window();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // A dialog's hints, with the close button alone, which window managers
    // that follow them honour; a modality set later would drop them.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.exec();
}

void TApplication::HandleException(const Exception* e) {
    if (e) ShowException(*e);
    else ShowException(Exception(""));
}

void GuardedCall(const std::function<void()>& body) {
    Guarded(body);
}

void testing::SetExecutablePath(const std::string& path) {
    gExecutablePath = path;
}

std::string ExecutablePath() {
    if (!gExecutablePath.empty()) return gExecutablePath;
    // Read whole, however long the path is.
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// ---------------------------------------------------------------------------

namespace {

// Every event the program dispatches passes through the one guard.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        bool result = false;
        Guarded([&] { result = QApplication::notify(receiver, e); });
        return result;
    }
};

}  // namespace

struct Runtime::Impl {
    // The program has no command-line options, and Qt is given none of its
    // own: its argument list is the program's name alone, kept for as long as
    // Qt runs.
    std::string programName;
    int qtArgc = 1;
    char* qtArgv[2] = {nullptr, nullptr};
    std::unique_ptr<GuardedApplication> qt;
    std::unique_ptr<TApplication> application;
};

Runtime::Runtime(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    impl_->programName = argc > 0 && argv[0] ? argv[0] : "";
    impl_->qtArgv[0] = impl_->programName.data();
    impl_->qt = std::make_unique<GuardedApplication>(impl_->qtArgc, impl_->qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    impl_->application = std::make_unique<TApplication>(nullptr);
    Application = impl_->application.get();
    if (const TResource* icon = FindResource(RT_GROUP_ICON, "MAINICON")) {
        QPixmap pm;
        if (pm.loadFromData(icon->data, static_cast<uint>(icon->size), "ICO")) QApplication::setWindowIcon(QIcon(pm));
    }
}

Runtime::~Runtime() {
    // The application object frees its forms before the windowing goes away.
    impl_->application.reset();
    Application = nullptr;
    impl_->qt.reset();
}

}  // namespace vcl
