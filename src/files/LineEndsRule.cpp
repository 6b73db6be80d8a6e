#include "files/LineEndsRule.h"

using namespace Qt::StringLiterals;

namespace TextFile {

LineEndsChoice WrittenLineEnds(LineEnds read, LineEndsChoice choice) {
    if (choice != LineEndsChoice::AsRead)
        return choice;
    return read == LineEnds::Lf ? LineEndsChoice::Lf : LineEndsChoice::AsRead;
}

QString LineEndsLabel(LineEnds read, LineEndsChoice choice) {
    switch (WrittenLineEnds(read, choice)) {
    case LineEndsChoice::CrLf:
        return u"CRLF"_s;
    case LineEndsChoice::Lf:
        return u"LF"_s;
    case LineEndsChoice::Cr:
        return u"CR"_s;
    case LineEndsChoice::AsRead:
        break;
    }
    // As they stand: a file of lone CRs is written with CR LF, as its text holds them.
    return read == LineEnds::Mixed ? u"Mixed"_s : u"CRLF"_s;
}

} // namespace TextFile
