#include "dfu/download_outcome.h"

#include "dfu/progress_reader.h"

#include <QRegularExpression>

namespace {

// dfu-util prints it once the last block is written and the unit has taken it; the leave
// request follows.
const QString written_line = QStringLiteral("File downloaded successfully");
// Printed once the unit has answered the leave request's status request as it should.
const QString left_line = QStringLiteral("Transitioning to dfuMANIFEST state");
// Printed before the first page is erased: from here on the flash is no longer what it was.
const QString element_line = QStringLiteral("Downloading element to address");
// Printed once every page is erased; the write follows.
const QString erased_line = QStringLiteral("Erase    done.");
// The tool's words when an erase's status request fails, for a sector and for the whole flash.
const QStringList erase_status_errors = {
    QStringLiteral("Error during special command \"ERASE_PAGE\" get_status"),
    QStringLiteral("Error during special command \"MASS_ERASE\" get_status")};
// A raw image has no DFU suffix, and the tool says so before every download: no failure.
const QStringList suffix_warnings = {
    QStringLiteral("Warning: Invalid DFU suffix signature"),
    QStringLiteral("A valid DFU suffix will be required in a future dfu-util release")};

bool has_line(const QString& output, const QString& line)
{
    return output.contains(QLatin1Char('\n') + line) || output.startsWith(line);
}

// The furthest phase the progress bars reached: phase_erase, phase_write or -1 for none.
int furthest_phase(const QString& output)
{
    int furthest = -1;
    ProgressReader reader([&furthest](int phase, int) { furthest = qMax(furthest, phase); });
    reader.feed(output.toUtf8());
    reader.finish();
    return furthest;
}

DownloadEnd end_without_success(const QString& output, const QString& words)
{
    for (const QString& error : erase_status_errors)
        if (words.split(QStringLiteral("; ")).contains(error))
            return DownloadEnd::erase_failed;
    const int phase = furthest_phase(output);
    // A bar that fails at its first frame ends in " failed!" and is no frame.
    if (phase >= phase_write || has_line(output, erased_line))
        return DownloadEnd::cut_in_write;
    if (phase == phase_erase || has_line(output, element_line))
        return DownloadEnd::cut_in_erase;
    return DownloadEnd::not_started;
}

// The tool begins each of its lines with the name it was started by: "dfu-util", or
// "dfu-util.exe" as the programs unpack it.
QString without_program_name(const QString& line)
{
    for (const QLatin1String name : {QLatin1String("dfu-util: "), QLatin1String("dfu-util.exe: ")})
        if (line.startsWith(name))
            return line.mid(name.size());
    return line;
}

// The tool's own words on what went wrong: its error lines without the suffix warnings and
// without the program name that each begins with, in its order.
QString tool_words(const QString& errors)
{
    QStringList words;
    for (const QString& error : errors.split(QLatin1Char('\n'))) {
        const QString line = without_program_name(error.trimmed());
        if (line.isEmpty() || suffix_warnings.contains(line))
            continue;
        words << line;
    }
    return words.join(QStringLiteral("; "));
}

} // namespace

DownloadOutcome judge_download(const ProcessResult& result)
{
    DownloadOutcome outcome;
    outcome.exit_code = result.exitCode;
    outcome.tool_words = tool_words(result.errors);
    if (!has_line(result.output, written_line)) {
        outcome.end = end_without_success(result.output, outcome.tool_words);
        return outcome;
    }
    outcome.end = DownloadEnd::complete;
    outcome.leave_failed = result.exitCode != 0 || !has_line(result.output, left_line);
    return outcome;
}

bool port_broke_transfer(const QString& tool_words)
{
    static const QRegularExpression pattern(QStringLiteral("LIBUSB_ERROR_(PIPE|IO|TIMEOUT)\\b"));
    return pattern.match(tool_words).hasMatch();
}

QString download_end_name(DownloadEnd end)
{
    switch (end) {
    case DownloadEnd::complete:
        return QStringLiteral("complete");
    case DownloadEnd::cut_in_erase:
        return QStringLiteral("cut in erase");
    case DownloadEnd::cut_in_write:
        return QStringLiteral("cut in write");
    case DownloadEnd::erase_failed:
        return QStringLiteral("erase failed");
    case DownloadEnd::not_started:
        break;
    }
    return QStringLiteral("not started");
}
