#pragma once

// What a document keeps of the file it was read from, so that it is saved the way it was read.
// Plain values, below the documents that hold them; the format itself is files/TextFile.h.
namespace TextFile {

// How a file's bytes are characters. UTF-8 (with or without its mark), Windows-1252 and UTF-16
// with its mark are told from the bytes; the others are chosen by the user (Reopen with
// Encoding) and converted by the system's iconv.
enum class Encoding {
    Utf8,
    Utf8WithMark,
    Windows1252,
    Utf16LeWithMark,
    Utf16BeWithMark,
    Utf16Le,
    Utf16Be,
    Iso8859_1,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_9,
    Iso8859_10,
    Iso8859_11,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    Koi8R,
    Koi8U,
    ShiftJis,
    EucJp,
    Gb18030,
    Big5,
    EucKr,
    // The JIS X 0201 form of Shift_JIS, where 0x5C is the yen sign and 0x7E the overline.
    ShiftJisX0201,
};
// The line ends a file was written with, before the reading rule: all CR LF, all LF, all lone CR,
// or more than one kind. A file with no line end at all counts as CR LF.
enum class LineEnds { CrLf, Lf, Cr, Mixed };
// How Save writes the line breaks of a text: as they are (CR LF, and the LF of a file with LF
// line ends), or every break, CR LF, lone CR or lone LF, as one kind.
enum class LineEndsChoice { AsRead, CrLf, Lf, Cr };

} // namespace TextFile
