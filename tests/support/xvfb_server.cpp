#include "xvfb_server.h"

bool TXvfb::Start(int Width, int Height, std::string& Error, int Depth,
                  const std::vector<std::string>& Args) {
  XvfbStop(&FServer);
  std::vector<const char*> Extra;
  for (const std::string& A : Args)
    Extra.push_back(A.c_str());
  Extra.push_back(nullptr);
  if (XvfbStart(&FServer, Width, Height, Depth, Extra.data()))
    return true;
  Error = FServer.Error;
  return false;
}
