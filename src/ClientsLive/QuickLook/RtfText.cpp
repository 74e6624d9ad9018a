#include "ClientsLive/QuickLook/RtfText.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quorin {

namespace {

// Groups whose content is no part of the text.
constexpr std::array<QLatin1StringView, 34> skippedDestinations{
    QLatin1StringView("fonttbl"),
    QLatin1StringView("colortbl"),
    QLatin1StringView("stylesheet"),
    QLatin1StringView("listtable"),
    QLatin1StringView("listoverridetable"),
    QLatin1StringView("revtbl"),
    QLatin1StringView("rsidtbl"),
    QLatin1StringView("filetbl"),
    QLatin1StringView("info"),
    QLatin1StringView("pict"),
    QLatin1StringView("nonshppict"),
    QLatin1StringView("shppict"),
    QLatin1StringView("object"),
    QLatin1StringView("objdata"),
    QLatin1StringView("shp"),
    QLatin1StringView("shpinst"),
    QLatin1StringView("fldinst"),
    QLatin1StringView("header"),
    QLatin1StringView("headerl"),
    QLatin1StringView("headerr"),
    QLatin1StringView("headerf"),
    QLatin1StringView("footer"),
    QLatin1StringView("footerl"),
    QLatin1StringView("footerr"),
    QLatin1StringView("footerf"),
    QLatin1StringView("footnote"),
    QLatin1StringView("annotation"),
    QLatin1StringView("generator"),
    QLatin1StringView("xmlnstbl"),
    QLatin1StringView("themedata"),
    QLatin1StringView("colorschememapping"),
    QLatin1StringView("latentstyles"),
    QLatin1StringView("datastore"),
    QLatin1StringView("pgdsctbl"),
};

// Control words that stand for one character.
struct Symbol {
    QLatin1StringView word;
    char16_t character;
};
constexpr std::array<Symbol, 12> symbolWords{{
    {QLatin1StringView("tab"), u'\t'},
    {QLatin1StringView("line"), u'\u2028'},
    {QLatin1StringView("emdash"), u'\u2014'},
    {QLatin1StringView("endash"), u'\u2013'},
    {QLatin1StringView("lquote"), u'\u2018'},
    {QLatin1StringView("rquote"), u'\u2019'},
    {QLatin1StringView("ldblquote"), u'\u201C'},
    {QLatin1StringView("rdblquote"), u'\u201D'},
    {QLatin1StringView("bullet"), u'\u2022'},
    {QLatin1StringView("emspace"), u'\u2003'},
    {QLatin1StringView("enspace"), u'\u2002'},
    {QLatin1StringView("qmspace"), u'\u2005'},
}};

bool isUnderlineWord(QLatin1StringView word)
{
    // "\ul" and its styles ("\uld", "\ulwave", ...), but not the underline
    // colour "\ulc".
    return word.startsWith(QLatin1StringView("ul")) && word != QLatin1StringView("ulc")
           && word != QLatin1StringView("ulnone");
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    RtfText read()
    {
        while (m_position < m_bytes.size()) {
            const char c = m_bytes[m_position++];
            if (m_overflow > 0) {
                skipTooDeep(c);
                continue;
            }
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            case '\n':
                break;
            default:
                textByte(c);
                break;
            }
        }
        flushBytes();
        endParagraph();
        while (!m_text.paragraphs.isEmpty() && m_text.paragraphs.last().isEmpty())
            m_text.paragraphs.removeLast();
        return std::move(m_text);
    }

private:
    struct State {
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool skipped = false;
        qint64 fallbackLength = 1; // \ucN
    };

    // Inside a group too deep to keep: only its end matters, and escaped
    // braces and binary data must not be taken for group marks.
    void skipTooDeep(char c)
    {
        if (c == '{') {
            ++m_overflow;
        } else if (c == '}') {
            --m_overflow;
        } else if (c == '\\' && m_position < m_bytes.size()) {
            if (isLetter(m_bytes[m_position])) {
                const auto [word, parameter] = controlWord();
                if (word == QLatin1StringView("bin") && parameter)
                    skipBinary(*parameter);
            } else {
                ++m_position;
            }
        }
    }

    void openGroup()
    {
        flushBytes();
        m_pendingFallback = 0;
        if (qsizetype(m_stack.size()) >= RtfText::maxDepth) {
            m_overflow = 1;
            return;
        }
        m_stack.push_back(m_state);
    }

    void closeGroup()
    {
        flushBytes();
        m_pendingFallback = 0;
        if (m_stack.empty())
            return;
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    // The control word at the current position (after its backslash): its
    // letters, its numeric parameter if any, and the space that ends it.
    std::pair<QLatin1StringView, std::optional<qint64>> controlWord()
    {
        const qsizetype start = m_position;
        while (m_position < m_bytes.size() && isLetter(m_bytes[m_position]))
            ++m_position;
        const QLatin1StringView word(m_bytes.data() + start, m_position - start);
        std::optional<qint64> parameter;
        bool negative = false;
        if (m_position < m_bytes.size() && m_bytes[m_position] == '-' && m_position + 1 < m_bytes.size()
            && m_bytes[m_position + 1] >= '0' && m_bytes[m_position + 1] <= '9') {
            negative = true;
            ++m_position;
        }
        qint64 value = 0;
        int digits = 0;
        while (m_position < m_bytes.size() && m_bytes[m_position] >= '0' && m_bytes[m_position] <= '9') {
            if (digits < 10) // more digits than any parameter has are read and dropped
                value = value * 10 + (m_bytes[m_position] - '0');
            ++digits;
            ++m_position;
        }
        if (digits > 0)
            parameter = negative ? -value : value;
        if (m_position < m_bytes.size() && m_bytes[m_position] == ' ')
            ++m_position;
        return {word, parameter};
    }

    void skipBinary(qint64 length)
    {
        m_position += qsizetype(std::clamp<qint64>(length, 0, m_bytes.size() - m_position));
    }

    void controlSequence()
    {
        if (m_position >= m_bytes.size())
            return;
        const char c = m_bytes[m_position];
        if (isLetter(c)) {
            const auto [word, parameter] = controlWord();
            applyWord(word, parameter);
            return;
        }
        ++m_position;
        switch (c) {
        case '\'': {
            // Two hexadecimal digits; a cut or malformed escape gives nothing.
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_position < m_bytes.size() && hexValue(m_bytes[m_position]) >= 0) {
                value = value * 16 + hexValue(m_bytes[m_position++]);
                ++digits;
            }
            if (digits == 2)
                textByte(char(value));
            break;
        }
        case '\\':
        case '{':
        case '}':
            textByte(c);
            break;
        case '~':
            character(u'\u00A0');
            break;
        case '_':
            character(u'\u2011');
            break;
        case '*':
            m_state.skipped = true;
            break;
        case '\r':
        case '\n':
            flushBytes();
            if (!m_state.skipped)
                endParagraph();
            break;
        default: // "\-" (optional hyphen), "\:", "\|" and the unknown show nothing
            break;
        }
    }

    void applyWord(QLatin1StringView word, std::optional<qint64> parameter)
    {
        if (word == QLatin1StringView("bin")) {
            flushBytes();
            skipBinary(parameter.value_or(0));
            return;
        }
        if (word == QLatin1StringView("u")) {
            if (parameter) {
                flushBytes();
                // A signed 16-bit value: negative numbers name code units
                // above 32767. Surrogate pairs come as two "\u" in a row.
                character(char16_t(quint16(*parameter & 0xffff)));
                m_pendingFallback = m_state.fallbackLength;
            }
            return;
        }
        // Any other control word ends the fallback text of a "\u".
        m_pendingFallback = 0;
        if (std::find(skippedDestinations.begin(), skippedDestinations.end(), word) != skippedDestinations.end()) {
            flushBytes();
            m_state.skipped = true;
            return;
        }
        const bool on = parameter.value_or(1) != 0;
        if (word == QLatin1StringView("b")) {
            setFormat(m_state.bold, on);
        } else if (word == QLatin1StringView("i")) {
            setFormat(m_state.italic, on);
        } else if (word == QLatin1StringView("ulnone")) {
            setFormat(m_state.underline, false);
        } else if (isUnderlineWord(word)) {
            setFormat(m_state.underline, on);
        } else if (word == QLatin1StringView("plain")) {
            setFormat(m_state.bold, false);
            setFormat(m_state.italic, false);
            setFormat(m_state.underline, false);
        } else if (word == QLatin1StringView("uc")) {
            m_state.fallbackLength = std::clamp<qint64>(parameter.value_or(1), 0, 16);
        } else if (word == QLatin1StringView("par") || word == QLatin1StringView("sect")
                   || word == QLatin1StringView("page")) {
            flushBytes();
            if (!m_state.skipped)
                endParagraph();
        } else if (word == QLatin1StringView("ansicpg") && parameter) {
            useCodePage(*parameter);
        } else if (word == QLatin1StringView("mac")) {
            useCodePage(10000);
        } else if (word == QLatin1StringView("pc")) {
            useCodePage(437);
        } else if (word == QLatin1StringView("pca")) {
            useCodePage(850);
        } else {
            for (const Symbol &symbol : symbolWords) {
                if (word == symbol.word) {
                    flushBytes();
                    character(symbol.character);
                    break;
                }
            }
        }
    }

    void setFormat(bool &field, bool on)
    {
        if (field != on) {
            flushBytes();
            field = on;
        }
    }

    void useCodePage(qint64 codePage)
    {
        flushBytes();
        const QByteArray name = codePage == 10000 ? QByteArrayLiteral("macintosh")
                                : codePage == 437 || codePage == 850
                                    ? QByteArray("IBM") + QByteArray::number(codePage)
                                    : QByteArray("windows-") + QByteArray::number(codePage);
        m_decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
    }

    // A byte of text in the code page; the fallback of a "\u" is dropped.
    void textByte(char c)
    {
        if (m_pendingFallback > 0) {
            --m_pendingFallback;
            return;
        }
        if (!m_state.skipped)
            m_bytesPending.append(c);
    }

    void flushBytes()
    {
        if (m_bytesPending.isEmpty())
            return;
        // A code page the converter does not know reads as Latin-1.
        const QString text =
            m_decoder.isValid() ? QString(m_decoder.decode(m_bytesPending)) : QString::fromLatin1(m_bytesPending);
        m_bytesPending.clear();
        append(text);
    }

    void character(char16_t c)
    {
        flushBytes();
        if (!m_state.skipped)
            append(QString(QChar(c)));
    }

    void append(const QString &text)
    {
        if (text.isEmpty())
            return;
        if (!m_paragraph.isEmpty()) {
            RtfText::Run &last = m_paragraph.last();
            if (last.bold == m_state.bold && last.italic == m_state.italic && last.underline == m_state.underline) {
                last.text += text;
                return;
            }
        }
        m_paragraph.append(
            RtfText::Run{.text = text, .bold = m_state.bold, .italic = m_state.italic, .underline = m_state.underline});
    }

    void endParagraph() { m_text.paragraphs.append(std::exchange(m_paragraph, {})); }

    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    State m_state;
    std::vector<State> m_stack;
    int m_overflow = 0;
    qint64 m_pendingFallback = 0;
    QStringDecoder m_decoder{"windows-1252", QStringConverter::Flag::Stateless};
    QByteArray m_bytesPending;
    RtfText::Paragraph m_paragraph;
    RtfText m_text;
};

} // namespace

QString RtfText::plainText() const
{
    QStringList lines;
    for (const Paragraph &paragraph : paragraphs) {
        QString line;
        for (const Run &run : paragraph)
            line += run.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

RtfText RtfText::read(QByteArrayView bytes)
{
    return Reader(bytes).read();
}

} // namespace quorin
