#include "wire/frame_parser.h"

#include "common/file_names.h"
#include "common/logging.h"
#include "wire/transfer_frames.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

// A header of a kind this reader does not know.
struct UnknownKind {
    QString type;
};
using Header = std::variant<Frame::Text, Frame::FileHeader, UnknownKind, Frame::Malformed>;

const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString toQString(const Json &string)
{
    return QString::fromStdString(string.get_ref<const std::string &>());
}

// Which file a received name stands for decides where it is written; a name that stands for none is malformed.
std::optional<QString> receivedFileName(const Json *name)
{
    if (!name || !name->is_string())
        return std::nullopt;
    return plainFileName(toQString(*name));
}

std::optional<qint64> fileSize(const Json *size)
{
    if (!size || !size->is_number_integer())
        return std::nullopt;
    if (size->is_number_unsigned()) {
        const auto value = size->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    const auto value = size->get<std::int64_t>();
    if (value < 0)
        return std::nullopt;
    return qint64(value);
}

// The parser rejects malformed UTF-8 (also inside strings), trailing bytes and anything but one JSON value.
Header decodeHeader(QByteArrayView bytes)
{
    // The JSON parser takes a NUL byte for the end of its input and would ignore whatever follows; JSON text never
    // holds one, so a header with a NUL is malformed.
    if (bytes.contains('\0'))
        return Frame::Malformed {};
    const Json header = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!header.is_object())
        return Frame::Malformed {};
    const Json *type = member(header, "type");
    if (!type || !type->is_string())
        return Frame::Malformed {};
    if (*type == "text") {
        const Json *text = member(header, "text");
        if (!text || !text->is_string())
            return Frame::Malformed {};
        return Frame::Text { toQString(*text) };
    }
    if (*type == "file") {
        const auto size = fileSize(member(header, "size"));
        const auto name = receivedFileName(member(header, "name"));
        if (!size || !name)
            return Frame::Malformed {};
        return Frame::FileHeader { *name, *size };
    }
    return UnknownKind { toQString(*type) };
}

} // namespace

void FrameParser::append(const QByteArray &message)
{
    Q_ASSERT(bufferedBytes() == _pending.size());
    if (_stage == Stage::Malformed)
        return;
    _message = message;
    _offset = 0;
}

Frame::Event FrameParser::next()
{
    for (;;) {
        std::optional<Frame::Event> event;
        switch (_stage) {
        case Stage::HeaderLength:
            event = _readHeaderLength();
            break;
        case Stage::Header:
            event = _readHeader();
            break;
        case Stage::Body:
            event = _readBody();
            break;
        case Stage::Malformed:
            event = Frame::Malformed {};
            break;
        }
        if (event)
            return std::move(*event);
    }
}

qsizetype FrameParser::bufferedBytes() const
{
    return _pending.size() + _message.size() - _offset;
}

bool FrameParser::_gather(qsizetype count)
{
    const qsizetype take = qMin(count - _pending.size(), _message.size() - _offset);
    _pending.append(_message.constData() + _offset, take);
    _offset += take;
    return _pending.size() == count;
}

std::optional<Frame::Event> FrameParser::_readHeaderLength()
{
    if (!_gather(4))
        return _needMoreBytes();
    _headerLength = qFromBigEndian<quint32>(_pending.constData());
    _pending.clear();
    if (_headerLength == 0 || _headerLength > maxHeaderLength)
        return _fail();
    _stage = Stage::Header;
    return std::nullopt;
}

std::optional<Frame::Event> FrameParser::_readHeader()
{
    if (!_gather(_headerLength))
        return _needMoreBytes();
    Header header = decodeHeader(_pending);
    _pending.clear();
    if (auto *text = std::get_if<Frame::Text>(&header)) {
        _stage = Stage::HeaderLength;
        return std::move(*text);
    }
    if (auto *file = std::get_if<Frame::FileHeader>(&header)) {
        _remaining = file->size;
        _stage = Stage::Body;
        return std::move(*file);
    }
    if (auto *unknown = std::get_if<UnknownKind>(&header)) {
        // Its body length is unknowable, so the frame is taken to be its header alone.
        qCDebug(lcTransfer) << "dropping a header of unknown type" << unknown->type;
        _stage = Stage::HeaderLength;
        return std::nullopt;
    }
    return _fail();
}

Frame::Event FrameParser::_readBody()
{
    if (_remaining == 0) {
        _stage = Stage::HeaderLength;
        return Frame::FileEnd {};
    }
    const qsizetype take = qsizetype(qMin<qint64>(_remaining, _message.size() - _offset));
    if (take == 0)
        return _needMoreBytes();
    const QByteArrayView bytes = QByteArrayView(_message).sliced(_offset, take);
    _offset += take;
    _remaining -= take;
    return Frame::FileBody { bytes };
}

Frame::Event FrameParser::_needMoreBytes()
{
    // Everything of the message has been used; let it go.
    _message.clear();
    _offset = 0;
    return Frame::NeedMoreBytes {};
}

Frame::Event FrameParser::_fail()
{
    _stage = Stage::Malformed;
    _message.clear();
    _offset = 0;
    _pending.clear();
    return Frame::Malformed {};
}
