// Writes dfu-util 0.11's progress output for a DfuSe download of 236556 bytes, as it reaches
// a pipe, in pieces that end in the middle of a line and of a "\r" frame:
//   normal      the erase and the write, each from 0 % to 100 %
//   none        the same run with its progress bars left out
//   garbage     text and stray separators between the frames
//   going_down  a write percentage that drops back for one frame
#include "binary_stdout.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// One write, flushed at once, and a pause before the next.
void piece(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

int main(int argc, char* argv[])
{
    use_binary_output();
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool garbage = mode == "garbage";
    const bool going_down = mode == "going_down";

    piece("Opening DFU capable USB device...\nDownloading element to address = 0x08000000, si");
    piece("ze = 236556\n");
    if (mode == "normal" || garbage || going_down) {
        piece("\rErase   \t[                         ]   0%            0 bytes");
        if (garbage)
            piece("\r\n#@!* 77% 12 bytes?\r");
        piece("\rErase   \t[=======");
        piece("==                 ]  32%        75776 bytes\rErase   \t[=========================] "
              "1");
        piece("00%       236556 bytes\nErase    done.\n");
        piece("\rDownload\t[                         ]   0%            0 bytes\rDow");
        if (garbage)
            piece("nload\t[xx] 50% 1 bytes\rDow");
        piece("nload\t[============             ]  48%       114688 bytes\r");
        if (going_down)
            piece("Download\t[======                   ]  24%        57344 bytes\r");
        piece("Download\t[=========================] 100%       236556 bytes\nDownload done.\n");
    }
    piece("File downloaded successfully\nSubmitting leave request...\n");
    return 0;
}
