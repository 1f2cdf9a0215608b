#include "forms.h"

#include <cctype>

#include "reader.h"
#include "typinfo.h"

TApplication* Application = nullptr;

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner) : TComponent(AOwner) {
  FWindowProc = [this](TMessage& M) { WndProc(M); };
}

TCustomForm::~TCustomForm() {
  Destroying();
  // A form is hidden before it goes, so whoever hooked its messages still sees the hide.
  try {
    if (FVisible)
      Hide();
    DestroyHandle();
  } catch (const std::exception& E) {
    // A destructor must not throw; the error is still the user's to see, and fails the run.
    if (Application)
      Application->ShowException(E);
    else
      Platform::ReportFatalError("splash", E.what());
  }
  DestroyComponents();
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0)
    AWidth = 0;
  if (AHeight < 0)
    AHeight = 0;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (FHandle)
    Platform::SetBounds(FHandle, FLeft, FTop, FWidth, FHeight);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle)
    return;
  FBorderStyle = Value;
  RecreateHandle();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (Value == FFormStyle)
    return;
  FFormStyle = Value;
  RecreateHandle();
}

void TCustomForm::SetActivateOnShow(bool Value) {
  if (FActivateOnShow == Value)
    return;
  FActivateOnShow = Value;
  // Not made again: the components have set up the window the form has (a layered one keeps its style).
  if (FHandle)
    Platform::SetNoActivate(FHandle, !Value);
}

void TCustomForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (FHandle)
    Platform::SetCaption(FHandle, FCaption);
}

HWND TCustomForm::Handle() {
  if (!FHandle) {
    Platform::TWindowParams P;
    P.Caption = FCaption;
    P.Left = FLeft;
    P.Top = FTop;
    P.Width = FWidth;
    P.Height = FHeight;
    P.Borderless = FBorderStyle == bsNone;
    P.StayOnTop = FFormStyle == fsStayOnTop;
    P.NoActivate = !FActivateOnShow;
    P.Color = ColorToRGB(FColor);
    FHandle = Platform::CreateNativeWindow(P, this);
  }
  return FHandle;
}

// Style changes need a new window; one that exists but was never shown is simply made again.
void TCustomForm::RecreateHandle() {
  if (!FHandle)
    return;
  bool WasVisible = FVisible;
  if (WasVisible)
    Hide();
  DestroyHandle();
  Handle();
  if (WasVisible)
    Show();
}

void TCustomForm::DestroyHandle() {
  if (!FHandle)
    return;
  HWND H = FHandle;
  FHandle = nullptr;
  Platform::DestroyWindow(H);
}

void TCustomForm::SetVisible(bool Value) {
  if (Value == FVisible)
    return;
  FVisible = Value;
  // While the description is read, Visible only records what to do once the form is complete.
  if (InState(csLoading))
    return;
  if (Value)
    ShowNow();
  else if (FHandle)
    Platform::ShowWindow(FHandle, false);
}

void TCustomForm::ShowNow() {
  FVisible = true;
  HWND H = Handle();
  if (!FShownOnce) {
    FShownOnce = true;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter || FPosition == poMainFormCenter ||
        FPosition == poOwnerFormCenter) {
      Platform::TRect M = Platform::PrimaryMonitorRect();
      SetBounds(M.Left + (M.Width() - FWidth) / 2, M.Top + (M.Height() - FHeight) / 2, FWidth, FHeight);
    }
  }
  Platform::ShowWindow(H, true);
}

void TCustomForm::Close() {
  if (!CloseQuery())
    return;
  TCloseAction Action = caHide;
  if (OnClose)
    OnClose(this, Action);
  if (Action == caNone)
    return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (Action == caHide || Action == caFree || Action == caMinimize) {
    Hide();
  }
}

bool TCustomForm::CloseQuery() {
  bool CanClose = true;
  if (OnCloseQuery)
    OnCloseQuery(this, CanClose);
  return CanClose;
}

void TCustomForm::Click() {
  if (OnClick)
    OnClick(this);
}

void TCustomForm::HandleMessage(TMessage& Message) {
  if (FWindowProc)
    FWindowProc(Message);
  else
    WndProc(Message);
}

void TCustomForm::WndProc(TMessage& Message) {
  switch (Message.Msg) {
  case Msgs::LButtonDown:
    FMouseDown = true;
    break;
  case Msgs::CaptureChanged:
    FMouseDown = false;
    break;
  case Msgs::LButtonUp: {
    bool WasDown = FMouseDown;
    FMouseDown = false;
    auto X = static_cast<int16_t>(Message.LParam & 0xFFFF);
    auto Y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
    // A click is a press and a release both on the form.
    if (WasDown && X >= 0 && Y >= 0 && X < FWidth && Y < FHeight)
      Click();
    Message.Result = 0;
    return;
  }
  case Msgs::KeyDown:
  case Msgs::SysKeyDown: {
    auto Key = static_cast<uint16_t>(Message.WParam);
    if (OnKeyDown)
      OnKeyDown(this, Key, Platform::ShiftState());
    if (Key == 0) {
      Message.Result = 0;
      return;
    }
    Message.WParam = Key;
    break;
  }
  case Msgs::Close:
    Close();
    Message.Result = 0;
    return;
  default:
    break;
  }
  if (FHandle)
    Message.Result = Platform::DefaultHandler(FHandle, Message);
}

static std::string UpperCase(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

void TCustomForm::ReadDescription() {
  ReadComponentResource(this, UpperCase(ClassName()));
}

void TCustomForm::Loaded() {
  TComponent::Loaded();
}

// ---- registration ----

void TForm::RegisterClasses() {
  static const bool Done = [] {
    using namespace ValueConv;
    static const std::vector<TNamedValue> Colors = {{"clBtnFace", clBtnFace}, {"clWindowText", clWindowText},
                                                    {"clWindow", clWindow},   {"clBlack", clBlack},
                                                    {"clWhite", clWhite},     {"clNone", clNone},
                                                    {"clDefault", clDefault}, {"clRed", 0x0000FF},
                                                    {"clLime", 0x00FF00},     {"clBlue", 0xFF0000},
                                                    {"clGray", 0x808080},     {"clSilver", 0xC0C0C0}};
    PublishClass<TFont, TPersistent>()
        .Enum(
            "Charset",
            {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"OEM_CHARSET", 255}},
            [](TFont& F, int64_t V) { F.SetCharset(static_cast<int>(V)); }, true)
        .Enum(
            "Color", Colors, [](TFont& F, int64_t V) { F.SetColor(static_cast<TColor>(V)); }, true)
        .Property<int>("Height", [](TFont& F, int V) { F.SetHeight(V); })
        .Property<std::string>("Name", [](TFont& F, const std::string& V) { F.SetName(V); })
        .Set("Style",
             {{"fsBold", fsBold},
              {"fsItalic", fsItalic},
              {"fsUnderline", fsUnderline},
              {"fsStrikeOut", fsStrikeOut}},
             [](TFont& F, uint32_t V) { F.SetStyle(V); });
    PublishClass<TCustomForm, TComponent>()
        .Property<int>("Left", [](TCustomForm& F, int V) { F.SetLeft(V); })
        .Property<int>("Top", [](TCustomForm& F, int V) { F.SetTop(V); })
        .Property<int>("Width", [](TCustomForm& F, int V) { F.SetWidth(V); })
        .Property<int>("Height", [](TCustomForm& F, int V) { F.SetHeight(V); })
        .Property<int>("ClientWidth", [](TCustomForm& F, int V) { F.SetClientWidth(V); })
        .Property<int>("ClientHeight", [](TCustomForm& F, int V) { F.SetClientHeight(V); })
        .Enum("BorderStyle",
              {{"bsNone", bsNone},
               {"bsSingle", bsSingle},
               {"bsSizeable", bsSizeable},
               {"bsDialog", bsDialog},
               {"bsToolWindow", bsToolWindow},
               {"bsSizeToolWin", bsSizeToolWin}},
              [](TCustomForm& F, int64_t V) { F.SetBorderStyle(static_cast<TFormBorderStyle>(V)); })
        .Property<std::string>("Caption", [](TCustomForm& F, const std::string& V) { F.SetCaption(V); })
        .Enum(
            "Color", Colors, [](TCustomForm& F, int64_t V) { F.SetColor(static_cast<TColor>(V)); }, true)
        .Object("Font", [](TCustomForm& F) -> TPersistent* { return F.Font(); })
        .Enum("FormStyle",
              {{"fsNormal", fsNormal},
               {"fsMDIChild", fsMDIChild},
               {"fsMDIForm", fsMDIForm},
               {"fsStayOnTop", fsStayOnTop}},
              [](TCustomForm& F, int64_t V) { F.SetFormStyle(static_cast<TFormStyle>(V)); })
        .Enum("Position",
              {{"poDesigned", poDesigned},
               {"poDefault", poDefault},
               {"poDefaultPosOnly", poDefaultPosOnly},
               {"poDefaultSizeOnly", poDefaultSizeOnly},
               {"poScreenCenter", poScreenCenter},
               {"poDesktopCenter", poDesktopCenter},
               {"poMainFormCenter", poMainFormCenter},
               {"poOwnerFormCenter", poOwnerFormCenter}},
              [](TCustomForm& F, int64_t V) { F.SetPosition(static_cast<TPosition>(V)); })
        .Property<bool>("Scaled", [](TCustomForm& F, bool V) { F.SetScaled(V); })
        .Property<bool>("Visible", [](TCustomForm& F, bool V) { F.SetVisible(V); })
        .Property<bool>("AutoSize", [](TCustomForm& F, bool V) { F.SetAutoSize(V); })
        .Property<bool>("AutoScroll", [](TCustomForm& F, bool V) { F.SetAutoScroll(V); })
        .Property<int>("TextHeight", [](TCustomForm& F, int V) { F.SetTextHeight(V); })
        .Property<int>("PixelsPerInch", [](TCustomForm& F, int V) { F.SetPixelsPerInch(V); })
        .Event<TNotifyEvent>("OnClick", [](TCustomForm& F, const TNotifyEvent& E) { F.OnClick = E; })
        .Event<TKeyEvent>("OnKeyDown", [](TCustomForm& F, const TKeyEvent& E) { F.OnKeyDown = E; })
        .Event<TCloseEvent>("OnClose", [](TCustomForm& F, const TCloseEvent& E) { F.OnClose = E; })
        .Event<TCloseQueryEvent>("OnCloseQuery",
                                 [](TCustomForm& F, const TCloseQueryEvent& E) { F.OnCloseQuery = E; });
    PublishClass<TForm, TCustomForm>();
    return true;
  }();
  (void)Done;
}

// ---- TApplication ----

// The program's resources are where the backend finds them.
TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  SetResourceFinder(Platform::FindProgramResource);
}

TApplication::~TApplication() {
  Destroying();
  DestroyComponents();
  if (Application == this)
    Application = nullptr;
}

void TApplication::Run() {
  if (!FMainForm || FTerminated)
    return;
  FExitCode = Platform::RunMessageLoop();
  FTerminated = true;
}

void TApplication::Terminate() {
  if (FTerminated)
    return;
  FTerminated = true;
  Platform::PostQuit(0);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FMainForm)
    FMainForm = nullptr;
}

void TApplication::ShowException(const std::exception& E) {
  FErrorShown = true;
  Platform::ReportFatalError("splash", E.what());
}

int RunApplication(void (*Body)()) {
  int Code = 0;
  auto App = std::make_unique<TApplication>(nullptr);
  Application = App.get();
  try {
    Body();
    Code = App->ExitCode();
  } catch (const std::exception& E) {
    App->ShowException(E);
    Code = 1;
  }
  // Frees the forms, each hidden (and faded out) first, while the application can still hear of an
  // error that comes then: one reported at shutdown fails the run as one before it does.
  App->Destroying();
  App->DestroyComponents();
  if (App->ErrorShown())
    Code = 1;
  App.reset();
  Application = nullptr;
  return Code;
}
