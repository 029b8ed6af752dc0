#include "wire/frame_parser.h"

#include "common/file_names.h"
#include "common/logging.h"
#include "wire/transfer_frames.h"
#include "wire/utf8_text.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

using Json = nlohmann::json;

// A header of a kind this reader does not know.
struct UnknownKind {
    QString type;
};
using Header = std::variant<Frame::Text, Frame::FileHeader, UnknownKind, Frame::Malformed>;

// The top-level members of a header that the reader looks at; the others are checked and let go.
constexpr std::array<std::string_view, 4> usedMembers { "type", "text", "name", "size" };
// Arrays and objects nested in a header, the header itself included, beyond which it is malformed. The writer's
// headers are one flat object; 16 MiB of nested arrays took the document parser 678 MiB.
constexpr int maxHeaderDepth = 64;

// Reads a header in one pass of the JSON parser's event interface, as strictly as the document parser (syntax, UTF-8,
// nothing after the value), and keeps only its used members: a nested value among them is kept as an empty array or
// object, and a repeated member as its last value, as the document parser would. A header of millions of small
// arrays, objects or numbers took the document parser 10 to 40 times its size; this holds the members kept and the
// text of the parser's current token, at most the header's length.
class HeaderMembers final : public nlohmann::json_sax<Json> {
public:
    // The used members, or nothing when the header is no JSON object or nests too deep.
    static std::optional<Json> read(QByteArrayView bytes)
    {
        HeaderMembers reader;
        if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader))
            return std::nullopt;
        return std::move(reader._members);
    }

    bool null() override { return _value(nullptr); }
    bool boolean(bool value) override { return _value(value); }
    bool number_integer(number_integer_t value) override { return _value(value); }
    bool number_unsigned(number_unsigned_t value) override { return _value(value); }
    bool number_float(number_float_t value, const string_t &) override { return _value(value); }
    // The parser's token is cleared before the next one, so it can be taken.
    bool string(string_t &value) override { return _value(std::move(value)); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return _enter(Json::object()); }
    bool start_array(std::size_t) override { return _depth > 0 && _enter(Json::array()); }
    bool key(string_t &name) override
    {
        if (_depth == 1)
            _key = std::move(name);
        return true;
    }
    bool end_object() override { return _leave(); }
    bool end_array() override { return _leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    HeaderMembers() = default;

    bool _value(Json value)
    {
        if (_depth == 0)
            return false; // the header is not an object
        if (_depth == 1 && std::find(usedMembers.begin(), usedMembers.end(), _key) != usedMembers.end())
            _members[_key] = std::move(value);
        return true;
    }
    bool _enter(Json empty)
    {
        if (_depth > 0)
            _value(std::move(empty));
        return ++_depth <= maxHeaderDepth;
    }
    bool _leave()
    {
        --_depth;
        return true;
    }

    int _depth = 0;
    // The member whose value comes next, while inside the header object itself.
    std::string _key;
    Json _members = Json::object();
};

const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString toQString(const Json &string)
{
    return utf8Text(string.get_ref<const std::string &>());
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
    const std::optional<Json> members = HeaderMembers::read(bytes);
    if (!members)
        return Frame::Malformed {};
    const Json &header = *members;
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
