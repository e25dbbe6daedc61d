// The download folder as the page's last place to save, and as the place
// of WebKit's own downloads.
#pragma once

#include <string>

#include "lib/reply.h"

namespace vexa3d {

class App;

// The user's download folder, "$HOME/Downloads" when none is set.
std::string download_dir();

// "fs|write_file" with baseDir "Download": `name` becomes a new file there,
// numbered when the name is taken; answered with the name it got.
Reply save_download(const std::string& name, const std::string& bytes);

// WebKit's downloads (a link that is none of the page's blobs) go to the
// download folder too, numbered when the name is taken, and a message says
// where one went under another name or that it failed; what a crashed save
// left there is cleared away.
void follow_download_rule(App& app);

}  // namespace vexa3d
