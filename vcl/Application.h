// The application object, the runtime of a process, and the one guard that
// every event of the program passes through.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

class TForm;

// The start-up show commands the application acts on, by the numbers a
// desktop hands a program.
constexpr int kShowMaximized = 3;
constexpr int kShowMinNoActive = 7;
constexpr int kShowDefault = 10;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    void Initialize();
    // Allocates the form, stores it in `reference`, then runs its
    // constructor; on failure the reference is null again and the failure
    // passes on.
    template <class T>
    void CreateForm(T*& reference) {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        T* form = nullptr;
        try {
            form = ::new (memory) T(this);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        FormCreated(form);
    }
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ShowException(const Exception& e);
    // What the guard around every dispatched event does with a failure.
    void HandleException(const Exception* e);

    const std::string& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // How an error box is shown: the product's is a modal message box; tests
    // put their own in its place.
    using ErrorBoxPresenter = std::function<void(const std::string& caption, const std::string& text)>;
    void SetErrorBoxPresenter(ErrorBoxPresenter presenter) { presenter_ = std::move(presenter); }
    // The start-up show command (the desktop gives none: kShowDefault).
    void SetStartupShowCommand(int command) { showCommand_ = command; }

    // Error box text: a period is added when the message is not empty and its
    // last character sorts after the period.
    static std::string ErrorBoxText(const std::string& message);
    // The default title from an executable's path.
    static std::string DefaultTitle(const std::string& exePath);

private:
    friend class TForm;
    void FormCreated(TForm* form);

    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    int showCommand_ = kShowDefault;
    ErrorBoxPresenter presenter_;
};

extern TApplication* Application;

// Runs `body` as an event handler: an Exception that leaves it is shown in
// the error box and the program goes on.
void GuardedCall(const std::function<void()>& body);

// The full path of the running executable, read whole.
std::string ExecutablePath();

// The program entry routine, defined by the program. Its result is the exit
// code of the process.
int ProgramMain();

// Brings up the runtime for a process: the Qt application, the application
// object with its title and icon. Qt is given the program's name alone:
// the program has no command-line options, and Qt takes none of its own.
// main() and the tests use it alike.
class Runtime {
public:
    Runtime(int& argc, char** argv);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vcl
