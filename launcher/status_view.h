// The status text and progress bar on the splash: the picture with both composed onto it, pushed
// through the splash component's own update, at most once a frame, never during a fade.
#pragma once
#include <memory>
#include <string>

#include "options.h"

class TForm1;

namespace Launcher {

class TStatusView {
public:
  explicit TStatusView(const TLaunchOptions& Options);
  ~TStatusView();
  // Once the form is made and before it first shows: watches its showing and hiding, and draws
  // --text, if given, into its first frame.
  void Attach(TForm1& Form);
  // Replaces the text (empty: none).
  void SetText(const std::string& Text);
  // Shows the bar at Percent (0-100), or hides it (-1).
  void SetProgress(int Percent);

  struct TState;

private:
  std::unique_ptr<TState> S;
};

} // namespace Launcher
