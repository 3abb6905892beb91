/*
 * Finds the information block in a firmware image or in the start of a unit's flash and decodes it
 * into an FW_Info. parse_FW_info locates the two markers and checks the distance between them
 * before decode_block reads the fields at fixed offsets from the begin marker. Input that fails a
 * check gives a default FW_Info, whose valid is false.
 */
#include "device/fw_info.h"

#include "device/byte_fields.h"
#include "device/debug_text.h"
#include "device/whole_file.h"

namespace {
const QByteArray begin_marker = QByteArrayLiteral("\x12\x47\x23\x01");
const QByteArray end_marker = QByteArrayLiteral("\x13\x47\x23\x01");
// The block must start within the first 2048 bytes of flash that identification uploads.
constexpr int last_marker_offset = 1948;
constexpr int product_offset = 4;
constexpr int name_offset = 8;
constexpr int revision_offset = 40;
// The fixed part fills 72 bytes: marker 0 to 3, product word 4 to 7, name 8 to 39, revision 40 to
// 71. Key and value pairs follow up to the end marker.
constexpr int pairs_offset = 72;
constexpr int text_size = 32;
constexpr int pair_size = 2 * text_size;

// Every field lies between the two markers, and the end marker was found in the data, so
// a decodable block never reads past the end; the bounds checks below only guard misuse.
QString text_field(const QByteArray& data, int offset)
{
    if (offset < 0 || data.size() - offset < text_size)
        return QString();
    const QByteArray field = data.mid(offset, text_size);
    const QByteArray text = text_before_nul(field);
    // Equal sizes mean that no NUL was found, so a text has at most 31 bytes.
    if (text.size() == field.size())
        return QString(); // a text without its NUL is not trusted
    return QString::fromUtf8(text);
}

QList<QPair<QString, QString>> detail_pairs(const QByteArray& data, int first_pair, int count)
{
    QList<QPair<QString, QString>> details;
    for (int i = 0; i < count; ++i) {
        const int key_offset = first_pair + i * pair_size;
        const QString key = text_field(data, key_offset);
        const QString value = text_field(data, key_offset + text_size);
        // The first pair with an empty or unreadable half ends the list; pairs after it are
        // dropped even if they are filled.
        if (key.isEmpty() || value.isEmpty())
            break;
        details.append(qMakePair(key, value));
    }
    return details;
}

// Sets valid without looking at the fields, so the caller must have checked the marker positions.
// A name or revision that cannot be read is left empty in a valid block.
FW_Info decode_block(const QByteArray& data, int begin, int pair_count)
{
    FW_Info info;
    info.product = ProductInfo(little_endian_word(data, begin + product_offset));
    info.name = text_field(data, begin + name_offset);
    info.revision = text_field(data, begin + revision_offset);
    info.details = detail_pairs(data, begin + pairs_offset, pair_count);
    info.valid = true;
    return info;
}

FW_Info read_desired_FW_info(const QString& image_path)
{
    qDebug() << "Reading desired FW_Info from " << image_path;
    return read_FW_info(image_path);
}
} // namespace

FW_Info parse_FW_info(const QByteArray& data)
{
    // Each search takes the first match from the start of the data, independently of the other; an
    // end marker that comes first shows up below as a negative pair_bytes.
    const int begin = data.indexOf(begin_marker);
    const int end = data.indexOf(end_marker);
    if (begin < 0 || end < 0) {
        qDebug() << "index_beg = " << begin << "index_end = " << end;
        return FW_Info();
    }
    if (begin > last_marker_offset || end > last_marker_offset)
        return FW_Info();
    // Markers at 512 and 712 leave 712 - 512 - 72 = 128 bytes, which is two pairs of 64. Zero is
    // allowed and means a block without details.
    const int pair_bytes = end - begin - pairs_offset;
    if (pair_bytes < 0 || pair_bytes % pair_size != 0) {
        qDebug() << "index_beg = " << begin << "index_end = " << end
                 << "nr_of_pair_bytes =" << pair_bytes;
        return FW_Info();
    }
    return decode_block(data, begin, pair_bytes / pair_size);
}

FW_Info read_FW_info(const QString& path)
{
    const std::optional<QByteArray> bytes = read_whole_file(path);
    return bytes ? parse_FW_info(*bytes) : FW_Info();
}

// A failed first read is kept as well: later calls then return the same invalid FW_Info.
FW_Info desired_FW_info(const QString& image_path)
{
    // Read once: start-up makes the first call before the worker thread exists.
    static const FW_Info desired = read_desired_FW_info(image_path);
    return desired;
}

QString FW_Info::toString() const
{
    QString text = QStringLiteral("FW info:\n");
    if (!valid)
        return text + QStringLiteral("\tInvalid");
    text += QStringLiteral("  Type: %1\n").arg(product.toString());
    text += QStringLiteral("  Name: ") + name + QLatin1Char('\n');
    text += QStringLiteral("  Rev.: ") + revision + QLatin1Char('\n');
    text += QStringLiteral("  Details:");
    for (const auto& pair : details) {
        // 31 is the longest text a field can hold beside its NUL, so the colons line up for every
        // key.
        text += QStringLiteral("\n    ") + pair.first.leftJustified(31) + QStringLiteral(": ") +
                pair.second.leftJustified(31);
    }
    return text;
}

QDebug operator<<(QDebug debug, const FW_Info& info)
{
    return write_unquoted(debug, info.toString());
}
