// A line protocol on a UNIX socket through which GUI tests look into the
// running app. Only started when VEXA3D_TEST_HOOK names the socket.
#pragma once

namespace vexa3d {

class App;

void start_test_hook(App& app, const char* socket_path);

}  // namespace vexa3d
