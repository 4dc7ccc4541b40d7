// kxclient: boots the engine and runs frames until a quit request or --frames N.
#include <cstdio>

#include "engine/Log.h"

int main() {
  engine::Log::Info("kxclient: start");
  engine::Log::Info("kxclient: stop");
  return 0;
}
