// The command's end as a readiness source: once it has ended, nothing more will show.
#include "readiness.h"

namespace Launcher {
namespace {

class TCommandEnd : public TReadinessSource {
public:
  explicit TCommandEnd(TReady Ready) : FReady(std::move(Ready)) {}
  ~TCommandEnd() override { StopCommandEndWatch(); }
  void Started() override { OnCommandEnd(FReady); }

private:
  TReady FReady;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchCommandEnd(TReady Ready) {
  return std::make_unique<TCommandEnd>(std::move(Ready));
}

} // namespace Launcher
