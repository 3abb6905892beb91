// Stands in for dfu-util in the transfers. Its own options come first:
//   --source FILE   the unit's memory: an upload writes the first LENGTH bytes of FILE,
//                   LENGTH taken from dfu-util's "-s ADDRESS:LENGTH"
//   --exit CODE     ends with CODE after the transfer (default 0)
//   --no-file       ends without writing the upload file
//   --trace FILE    appends dfu-util's arguments to FILE, one a line
// then dfu-util's own arguments. Like dfu-util, an upload refuses an existing file (exit 73).
#include "binary_stdout.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A count of decimal digits only; false for anything else.
bool parse_decimal(const std::string& text, unsigned long long* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = 0;
    for (char digit : text)
        *value = *value * 10 + static_cast<unsigned long long>(digit - '0');
    return true;
}

// An option whose value is missing ends the run, as it did the shell script this replaced.
int missing_value(const std::string& option)
{
    std::fprintf(stderr, "unit_stand_in: %s needs a value\n", option.c_str());
    return 2;
}

// The upload: the first length bytes of source into upload. The file is made first, so a
// length or source that cannot be used leaves it empty.
void write_upload(const std::string& upload, const std::string& source, const std::string& length)
{
    std::ofstream out(upload, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "unit_stand_in: cannot write %s\n", upload.c_str());
        return;
    }
    unsigned long long remaining = 0;
    if (!parse_decimal(length, &remaining)) {
        std::fprintf(stderr, "unit_stand_in: invalid number of bytes: '%s'\n", length.c_str());
        return;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "unit_stand_in: cannot open '%s' for reading\n", source.c_str());
        return;
    }
    std::vector<char> buffer(65536);
    while (remaining > 0 && in) {
        const std::streamsize wanted =
            static_cast<std::streamsize>(remaining < buffer.size() ? remaining : buffer.size());
        in.read(buffer.data(), wanted);
        const std::streamsize got = in.gcount();
        out.write(buffer.data(), got);
        remaining -= static_cast<unsigned long long>(got);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    use_binary_output();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::size_t i = 0;

    std::string source;
    std::string code = "0";
    bool write = true;
    std::string trace;
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--no-file") {
            write = false;
            continue;
        }
        if (option != "--source" && option != "--exit" && option != "--trace")
            break;
        if (i + 1 >= arguments.size())
            return missing_value(option);
        const std::string& value = arguments[++i];
        if (option == "--source")
            source = value;
        else if (option == "--exit")
            code = value;
        else
            trace = value;
    }

    if (!trace.empty()) {
        std::ofstream out(trace, std::ios::binary | std::ios::app);
        // One line for each argument; no arguments at all still make one empty line.
        if (i == arguments.size())
            out << '\n';
        for (std::size_t j = i; j < arguments.size(); ++j)
            out << arguments[j] << '\n';
    }

    std::string length;
    std::string upload;
    std::string download;
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option != "-s" && option != "-U" && option != "-D")
            continue;
        if (i + 1 >= arguments.size())
            return missing_value(option);
        const std::string& value = arguments[++i];
        if (option == "-s") {
            // Whatever follows the address's colon; the whole value without one.
            const std::size_t colon = value.find(':');
            length = colon == std::string::npos ? value : value.substr(colon + 1);
        } else if (option == "-U") {
            upload = value;
        } else {
            download = value;
        }
    }

    std::fputs("stand-in for dfu-util\n", stdout);
    std::fflush(stdout);
    if (!upload.empty()) {
        std::error_code error;
        if (std::filesystem::exists(upload, error)) {
            std::fprintf(stderr, "Cannot open file %s for writing\n", upload.c_str());
            return 73;
        }
        if (write)
            write_upload(upload, source, length);
        std::fputs("Upload done.\n", stdout);
        std::fflush(stdout);
    }
    // What dfu-util prints once the whole image is written and the unit has left.
    if (!download.empty()) {
        std::fputs("Download done.\nFile downloaded successfully\nSubmitting leave request...\n"
                   "Transitioning to dfuMANIFEST state\n",
                   stdout);
        std::fflush(stdout);
    }

    // Like a shell's "exit": decimal digits, taken modulo 256; anything else fails with 2.
    unsigned long long status = 0;
    if (!parse_decimal(code, &status)) {
        std::fprintf(stderr, "unit_stand_in: not an exit code: \"%s\"\n", code.c_str());
        return 2;
    }
    return static_cast<int>(status % 256);
}
