// SPDX-License-Identifier: AGPL-3.0-or-later
// Lines from the input window, and the counted data that is passed over.
#include "dsc/dsc_handler.h"
#include "dsc/dsc_lines.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_values.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A line longer than this without a line end is delivered as it stands.
constexpr uint32_t kLongLine = 4096;
// "%%BeginData:" is read from this many bytes of its line.
constexpr uint32_t kBeginDataView = 259;
constexpr uint8_t kCtrlZ = 26;

// True when one of the eight bytes at p is below 27 (the word trick works
// for any bound up to 128 and never misses such a byte).
bool hasByteBelow27(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr uint64_t ones = ~uint64_t{0} / 255;
    return ((word - ones * 27) & ~word & (ones * 128)) != 0;
}

#if defined(__x86_64__) || defined(__i386__)
#define DSC_HAVE_SSE2_SCAN 1
// The first CR, LF or Ctrl-Z among whole groups of 16 bytes at p; gives
// the index of that byte, or the bytes passed over (a multiple of 16) when
// the groups hold none. The i386 tree has no SSE2 by default: there this
// function is built for it and only called when the processor has it.
[[gnu::target("sse2")]] uint32_t skipGroupsOf16(const uint8_t* p, uint32_t n) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
    uint32_t i = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                         _mm_cmpeq_epi8(v, ctrlZ));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            return i + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
    return i;
}

bool haveSse2() {
#if defined(__x86_64__)
    return true;
#else
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
#endif
}
#endif

// The index of the first CR, LF or Ctrl-Z among the n bytes at p, or a
// value at or near n when the bytes before it hold none (the caller looks
// at the remaining bytes one by one). Skips whole groups of bytes that
// hold none of the three.
uint32_t skipToLineByte(const uint8_t* p, uint32_t n) {
    uint32_t i = 0;
#if defined(DSC_HAVE_SSE2_SCAN)
    if (haveSse2()) {
        i = skipGroupsOf16(p, n);
        if (n - i >= 16) {
            return i; // found in a group
        }
    }
#endif
    while (n - i >= sizeof(uint64_t) && !hasByteBelow27(p + i)) {
        i += sizeof(uint64_t);
    }
    return i;
}

int32_t saturatingIncrement(int32_t value) {
    return value == INT32_MAX ? value : value + 1;
}

bool isWordBreak(uint8_t c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// "%%BeginData: count [encoding [unit]]": sets the lines or bytes to pass
// over. Counts of 0 or below skip nothing. Gives false when the question
// about a missing count is answered with a stop.
bool countData(DscDocument* document) {
    constexpr std::string_view keyword = "%%BeginData:";
    const uint32_t viewLength =
        document->lineLength < kBeginDataView ? document->lineLength : kBeginDataView;
    const uint8_t* text = document->line + keyword.size();
    const uint32_t n = viewLength - static_cast<uint32_t>(keyword.size());
    struct Word {
        const uint8_t* start = nullptr;
        uint32_t length = 0;
    } words[3];
    int found = 0;
    for (uint32_t i = 0; i < n && found < 3;) {
        while (i < n && isWordBreak(text[i])) {
            ++i;
        }
        if (i == n) {
            break;
        }
        const uint32_t start = i;
        while (i < n && !isWordBreak(text[i])) {
            ++i;
        }
        words[found++] = Word{text + start, i - start};
    }
    if (found == 0) {
        return askAboutLine(document, kDscQuestionNoNumber) != kDscAnswerStop;
    }
    const int32_t count = leadingDecimal(words[0].start, words[0].length);
    if (count <= 0) {
        return true;
    }
    char unit[16] = "Bytes";
    if (found == 3 && words[2].length < sizeof unit) {
        std::memcpy(unit, words[2].start, words[2].length);
        unit[words[2].length] = '\0';
    } else if (found == 3) {
        unit[0] = '\0'; // too long to be "Lines": counts bytes
    }
    if (equalsNoCase(unit, "Lines")) {
        if (document->skipLines == 0) {
            // The first decrement consumes the 1 for this line itself.
            document->skipLines = saturatingIncrement(count);
        }
    } else if (document->skipBytes == 0) {
        document->skipBytes = count;
    }
    return true;
}

// "%%BeginBinary: count": the bytes after this line to drop.
void countBinary(DscDocument* document) {
    constexpr std::string_view keyword = "%%BeginBinary:";
    const uint8_t* text = document->line + keyword.size();
    const uint32_t n = document->lineLength - static_cast<uint32_t>(keyword.size());
    uint32_t i = 0;
    while (i < n && (isBlank(text[i]) || isLineEnd(text[i]))) {
        ++i;
    }
    const int32_t count = leadingDecimal(text + i, n - i);
    if (count > 0 && document->skipBytes == 0) {
        document->skipBytes = count;
    }
}

// Completes a CR LF whose LF arrives in a later feed than its CR: the LF is
// stepped over, and the line end recorded for the line that the CR ended
// takes the LF in, as when both bytes come in one feed. Only ends can hold
// that offset: every begin is the start of an earlier line. Only the byte
// right after the CR can complete it: once that byte is seen the CR is no
// longer pending, also when counted bytes follow it.
void completeSplitCrLf(DscDocument* document) {
    if (!document->pendingCr || document->readPos == document->bufferFill) {
        return;
    }
    if (document->buffer[document->readPos] != '\n') {
        document->pendingCr = 0;
        return;
    }
    const uint32_t crLineEnd = document->bufferBase + document->readPos;
    ++document->readPos;
    document->pendingCr = 0;
    uint32_t* const ends[] = {&document->endComments, &document->endPreview, &document->endDefaults,
                              &document->endProlog,   &document->endSetup,   &document->endTrailer};
    for (uint32_t* end : ends) {
        if (*end == crLineEnd) {
            ++*end;
        }
    }
    if (document->pageCount > 0 && document->pages[document->pageCount - 1].end == crLineEnd) {
        ++document->pages[document->pageCount - 1].end;
    }
}

// Drops skipBytes bytes as far as they are held.
void dropCountedBytes(DscDocument* document) {
    const uint32_t held = document->bufferFill - document->readPos;
    const uint32_t drop = static_cast<uint32_t>(document->skipBytes) < held
                              ? static_cast<uint32_t>(document->skipBytes)
                              : held;
    document->readPos += drop;
    document->skipBytes -= static_cast<int32_t>(drop);
}

// Scans from readPos for the end of one line; gives its length, or 0 when
// the line is not complete yet.
uint32_t scanLine(DscDocument* document) {
    const uint8_t* bytes = document->buffer + document->readPos;
    const uint32_t held = document->bufferFill - document->readPos;
    uint32_t i = 0;
    while (i < held) {
        i += skipToLineByte(bytes + i, held - i);
        if (i == held) {
            break;
        }
        const uint8_t c = bytes[i++];
        if (c > kCtrlZ) {
            continue;
        }
        if (c == '\n') {
            document->lineEnded = 1;
            break;
        }
        if (c == '\r') {
            if (i == held && !document->endOfInput && held < kLongLine) {
                // The LF of a CR LF may be in the next feed: the line waits
                // for it, so that it ends where it would in a single feed.
                document->lineEnded = 0; // a Ctrl-Z before the CR ended nothing yet
                return 0;
            }
            document->lineEnded = 1;
            if (i < held && bytes[i] == '\n') {
                ++i;
            } else {
                document->pendingCr = 1;
            }
            break;
        }
        if (c == kCtrlZ) {
            document->lineEnded = 1; // ends the line, but the scan goes on
        }
    }
    if (!document->lineEnded && held < kLongLine) {
        return 0;
    }
    return i;
}

} // namespace

namespace {

// A run of plain lines: [first line's start, end) holding count lines, the
// last of them starting at lastStart.
struct PlainLines {
    uint32_t end = 0;
    uint32_t count = 0;
    uint32_t lastStart = 0;
};

bool isLineByte(uint8_t c) {
    return c == '\n' || c == '\r' || c == kCtrlZ;
}

// Takes the LF-ended line that ends at lf; false when the run stops after
// it (the next line begins with "%" or is not held).
bool takePlainLine(const uint8_t* bytes, uint32_t fill, uint32_t lf, PlainLines* run) {
    run->lastStart = run->end;
    run->end = lf + 1;
    ++run->count;
    return run->end < fill && bytes[run->end] != '%';
}

// The run of plain lines from start (whose first byte is not "%"): lines
// ended by an LF alone, up to a line that begins with "%", holds a CR or a
// Ctrl-Z, or is not complete. One byte at a time.
PlainLines plainLinesByBytes(const uint8_t* bytes, uint32_t start, uint32_t fill) {
    PlainLines run{start, 0, start};
    for (uint32_t i = start; i < fill; ++i) {
        if (!isLineByte(bytes[i])) {
            continue;
        }
        if (bytes[i] != '\n' || !takePlainLine(bytes, fill, i, &run)) {
            break;
        }
    }
    return run;
}

#if defined(DSC_HAVE_SSE2_SCAN)
// The bits of a group mask below bit n (n from 0 to 31).
uint32_t bitsBelow(int n) {
    return n == 0 ? 0u : ~0u >> (32 - n);
}

// The bits of a group mask up to and including bit n (n from 0 to 31).
uint32_t bitsThrough(int n) {
    return ~0u >> (31 - n);
}

// The LFs of whole groups of bytes that a run takes, tallied cheaply:
// their count and the last two groups that hold any, from which the run's
// last line is found once at the end. Bit k of a group's mask stands for
// the byte at the group's offset + k.
class LineFeedTally {
  public:
    explicit LineFeedTally(uint32_t start) : start_(start) {}

    [[gnu::always_inline]] void add(uint32_t group, uint32_t lineFeeds) {
        if (lineFeeds != 0) {
            priorGroup_ = lastGroup_;
            priorMask_ = lastMask_;
            lastGroup_ = group;
            lastMask_ = lineFeeds;
        }
        count_ += static_cast<uint32_t>(__builtin_popcount(lineFeeds));
    }

    // The group at group in which the run ends: lineFeeds for its LFs,
    // commentNext for a "%" right after a byte, others for a CR or a
    // Ctrl-Z. The run takes the LFs before the first CR or Ctrl-Z, up to
    // and including the first LF that a "%" follows.
    void addLast(uint32_t group, uint32_t lineFeeds, uint32_t commentNext, uint32_t others) {
        uint32_t keep = ~0u;
        if (others != 0) {
            keep = bitsBelow(__builtin_ctz(others));
        }
        const uint32_t beforeComment = lineFeeds & commentNext & keep;
        if (beforeComment != 0) {
            keep &= bitsThrough(__builtin_ctz(beforeComment));
        }
        add(group, lineFeeds & keep);
    }

    // The run as if its lines had been taken one by one.
    [[nodiscard]] PlainLines run() const {
        PlainLines run{start_, count_, start_};
        if (lastMask_ == 0) {
            return run;
        }
        const int last = highestBit(lastMask_);
        run.end = lastGroup_ + static_cast<uint32_t>(last) + 1;
        const uint32_t earlier = lastMask_ & ~(1u << last);
        if (earlier != 0) {
            run.lastStart = lastGroup_ + static_cast<uint32_t>(highestBit(earlier)) + 1;
        } else if (priorMask_ != 0) {
            run.lastStart = priorGroup_ + static_cast<uint32_t>(highestBit(priorMask_)) + 1;
        }
        return run;
    }

  private:
    static int highestBit(uint32_t mask) { return 31 - __builtin_clz(mask); }

    uint32_t start_;
    uint32_t count_ = 0;
    uint32_t lastGroup_ = 0;
    uint32_t lastMask_ = 0;
    uint32_t priorGroup_ = 0;
    uint32_t priorMask_ = 0;
};

// Continues run with the lines from its end on, one byte at a time.
PlainLines withTail(PlainLines run, uint32_t fill, const uint8_t* bytes) {
    const PlainLines tail = plainLinesByBytes(bytes, run.end, fill);
    if (tail.count > 0) {
        run.end = tail.end;
        run.count += tail.count;
        run.lastStart = tail.lastStart;
    }
    return run;
}

// The same, 16 bytes at a time. The byte after each group is looked at as
// well (does a "%" follow its last LF?), so groups stop one byte short of
// the fill; the rest goes one byte at a time.
[[gnu::target("sse2")]] PlainLines plainLinesBySse2(const uint8_t* bytes, uint32_t start,
                                                    uint32_t fill) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
    const __m128i percent = _mm_set1_epi8('%');
    LineFeedTally tally(start);
    for (uint32_t i = start; fill - i > 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const auto lineFeeds = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const auto commentNext =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, percent)));
        const auto others = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ctrlZ))));
        if ((others | (lineFeeds & commentNext)) != 0) {
            tally.addLast(i, lineFeeds, commentNext, others);
            return tally.run();
        }
        tally.add(i, lineFeeds);
    }
    return withTail(tally.run(), fill, bytes);
}

// The same, 32 bytes at a time, for processors with AVX2 (all of which
// count bits in one instruction).
[[gnu::target("avx2,popcnt")]] PlainLines plainLinesByAvx2(const uint8_t* bytes, uint32_t start,
                                                           uint32_t fill) {
    LineFeedTally tally(start);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i ctrlZ = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
    const __m256i percent = _mm256_set1_epi8('%');
    for (uint32_t i = start; fill - i > 32; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
        const auto lineFeeds =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
        const auto commentNext =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, percent)));
        const auto others = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, ctrlZ))));
        if ((others | (lineFeeds & commentNext)) != 0) {
            tally.addLast(i, lineFeeds, commentNext, others);
            return tally.run();
        }
        tally.add(i, lineFeeds);
    }
    return withTail(tally.run(), fill, bytes);
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return have;
}
#endif

} // namespace

uint32_t passPlainPageLines(DscDocument* document) {
    if (document->section != DscSectionPage || document->pageCount == 0 ||
        document->documentDepth != 0 || document->skipLines != 0 || document->skipBytes != 0 ||
        document->pendingCr != 0 || document->endOfInput != 0 || document->postScriptEnd != 0 ||
        document->readPos == document->bufferFill || document->buffer[document->readPos] == '%') {
        return 0;
    }
    const uint8_t* const bytes = document->buffer;
#if defined(DSC_HAVE_SSE2_SCAN)
    const uint32_t start = document->readPos;
    const uint32_t fill = document->bufferFill;
    const PlainLines run = haveAvx2()   ? plainLinesByAvx2(bytes, start, fill)
                           : haveSse2() ? plainLinesBySse2(bytes, start, fill)
                                        : plainLinesByBytes(bytes, start, fill);
#else
    const PlainLines run = plainLinesByBytes(bytes, document->readPos, document->bufferFill);
#endif
    if (run.count == 0) {
        return 0;
    }
    // Each line counts when the line before it ended; all but the first of
    // the run follow a line of the run.
    const int64_t counted =
        int64_t{document->lineNumber} + run.count - 1 + (document->lineEnded ? 1 : 0);
    document->lineNumber = counted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counted);
    document->lineEnded = 1;
    document->line = bytes + run.lastStart;
    document->lineLength = run.end - run.lastStart;
    document->readPos = run.end;
    document->pages[document->pageCount - 1].end = document->bufferBase + run.end;
    document->status = 0;
    return run.count;
}

bool isLineHeldForItsLf(const DscDocument* document) {
    return document->pendingCr && document->readPos == document->bufferFill &&
           document->lineLength > 0 && document->line[document->lineLength - 1] == '\r';
}

uint32_t nextLine(DscDocument* document) {
    completeSplitCrLf(document);
    if (document->skipBytes > 0) {
        dropCountedBytes(document);
        if (document->skipBytes > 0) {
            return 0;
        }
    }
    while (true) {
        if (document->readPos == document->bufferFill) {
            document->lineLength = 0;
            return 0;
        }
        if (document->lineEnded) {
            document->lineNumber = saturatingIncrement(document->lineNumber);
            if (document->skipLines > 0) {
                --document->skipLines;
            }
        }
        document->pendingCr = 0;
        document->lineEnded = 0;
        const uint32_t length = scanLine(document);
        if (length == 0) {
            document->lineLength = 0;
            return 0;
        }
        document->line = document->buffer + document->readPos;
        document->lineLength = length;
        document->readPos += length;
        if (document->skipLines == 0) {
            break;
        }
    }
    if (document->lineLength >= 2 && document->line[0] == '%' && document->line[1] == '%') {
        if (document->documentDepth != 0 && lineBegins(document, "%%EndDocument")) {
            --document->documentDepth;
        }
        if (lineBegins(document, "%%BeginData:")) {
            if (!countData(document)) {
                return 0;
            }
        } else if (lineBegins(document, "%%BeginBinary:")) {
            countBinary(document);
        }
        if (lineBegins(document, "%%BeginDocument:")) {
            document->documentDepth = saturatingIncrement(document->documentDepth);
        }
    }
    return document->lineLength;
}
