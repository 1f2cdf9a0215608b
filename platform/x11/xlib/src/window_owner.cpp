#include "window_owner.h"

#include <algorithm>

namespace X11 {
namespace {

bool EqualFolded(std::string_view A, std::string_view B) {
  auto Fold = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) { return Fold(X) == Fold(Y); });
}

} // namespace

bool SameHost(std::string_view A, std::string_view B) {
  if (A.empty() || B.empty())
    return false;
  if (EqualFolded(A, B))
    return true;
  // A short name matches a qualified one by its first label, never two qualified names.
  const bool AShort = A.find('.') == std::string_view::npos, BShort = B.find('.') == std::string_view::npos;
  if (AShort == BShort)
    return false;
  std::string_view Qualified = AShort ? B : A;
  return EqualFolded(AShort ? A : B, Qualified.substr(0, Qualified.find('.')));
}

int WindowOwner(const TWindowClaims& Claims, std::string_view ThisHost) {
  if (Claims.ServerPid > 0)
    return Claims.ServerPid;
  if (!Claims.Machine.empty() && !SameHost(Claims.Machine, ThisHost))
    return 0;
  return std::max(Claims.PropertyPid, 0);
}

} // namespace X11
