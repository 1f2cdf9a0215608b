// Forms and the application object: the window the program shows and the loop that drives it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backend.h"
#include "classes.h"
#include "graphics.h"
#include "messages.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TComponent, private Platform::TWindowSink {
  SPLASH_CLASS(TCustomForm)
public:
  explicit TCustomForm(TComponent* AOwner);
  // Hides the form (its handler sees the hide), destroys its window, then frees its components.
  ~TCustomForm() override;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Borderless windows draw no frame, so the client area is the whole window here.
  int ClientWidth() const { return FWidth; }
  int ClientHeight() const { return FHeight; }
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TFont* Font() { return &FFont; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  // False: shown without taking the keyboard focus, and without a taskbar button.
  bool ActivateOnShow() const { return FActivateOnShow; }
  void SetActivateOnShow(bool Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value) { FAutoSize = Value; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value) { FAutoScroll = Value; }
  int TextHeight() const { return FTextHeight; }
  void SetTextHeight(int Value) { FTextHeight = Value; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Asks whether the form may close, runs OnClose, then ends the application (main form) or hides.
  void Close();

  // The window, created on first use.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }

  const TWndMethod& WindowProc() const { return FWindowProc; }
  void SetWindowProc(TWndMethod Value) { FWindowProc = std::move(Value); }
  // The form's own message handling, what WindowProc holds until something hooks it.
  virtual void WndProc(TMessage& Message);

  TNotifyEvent OnClick;
  TKeyEvent OnKeyDown;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Reads the description stored under the class's name (TFORM1 for TForm1) into this form.
  void ReadDescription();
  void Loaded() override;

protected:
  virtual void Click();
  virtual bool CloseQuery();

private:
  friend class TApplication;
  void HandleMessage(TMessage& Message) override;
  void ShowNow();
  void RecreateHandle();
  void DestroyHandle();

  HWND FHandle = nullptr;
  TWndMethod FWindowProc;
  int FLeft = 0, FTop = 0, FWidth = 320, FHeight = 240;
  TFormBorderStyle FBorderStyle = bsSizeable;
  std::string FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  TFormStyle FFormStyle = fsNormal;
  bool FActivateOnShow = true;
  TPosition FPosition = poDesigned;
  bool FScaled = true, FAutoSize = false, FAutoScroll = true;
  int FTextHeight = 13, FPixelsPerInch = 96;
  bool FVisible = false;
  bool FShownOnce = false;
  bool FMouseDown = false;
};

class TForm : public TCustomForm {
  SPLASH_CLASS(TForm)
public:
  using TCustomForm::TCustomForm;
  // Makes the framework's classes known to the description reader.
  static void RegisterClasses();
};

class TApplication : public TComponent {
  SPLASH_CLASS(TApplication)
public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize() {}
  // Creates a form owned by the application from its description; the first becomes the main form.
  template <class T> void CreateForm(T*& Reference) {
    static const bool Registered = (T::RegisterClasses(), true);
    (void)Registered;
    T* Instance = new T(this);
    Reference = Instance;
    try {
      Instance->ReadDescription();
    } catch (...) {
      Reference = nullptr;
      delete Instance;
      throw;
    }
    if (!FMainForm)
      FMainForm = Instance;
    if (Instance->Visible())
      Instance->ShowNow();
  }
  // Runs the message loop until the application is told to terminate.
  void Run();
  // Posts a quit request behind the messages already queued.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  TCustomForm* MainForm() const { return FMainForm; }
  int ExitCode() const { return FExitCode; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Reports an error that ended the program, or came while it was ending.
  void ShowException(const std::exception& E);
  bool ErrorShown() const { return FErrorShown; }

private:
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FErrorShown = false;
  int FExitCode = 0;
};

extern TApplication* Application;

// Runs a program body with the application object alive, reports an uncaught error the platform's way
// and returns the process exit code: 0 after a normal end, 1 after an error.
int RunApplication(void (*Body)());
