#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>
#include <vector>

// Checks a large JSON object and finds its parts without building a document: where each
// top-level member's value lies, and where each element of one named array member lies. A
// store with a long history keeps the file's text and these positions instead of a parsed
// tree (a tree costs several times the file's size), and parses single parts on demand
// (CappedJson or nlohmann on the part's bytes). The check is as strict as nlohmann's parser
// (RFC 8259 with valid UTF-8), so every part it passes parses.
namespace JsonScanner {

struct Span {
    qsizetype begin = 0;  // first byte
    qsizetype end = 0;    // one past the last byte
};

struct Member {
    std::string key;      // decoded
    Span value;
};

struct Document {
    std::vector<Member> members;          // in file order (a repeated key appears twice)
    // The elements of the last member named `arrayMember` when its value is an array.
    bool arrayFound = false;
    bool arrayOfObjects = false;          // every element is an object
    std::vector<Span> elements;
};

// True when `bytes` is exactly one JSON object (surrounding white space allowed) nested at
// most `maxDepth` levels; fills `out`. On failure `why` says what is wrong.
bool scanObject(QByteArrayView bytes, int maxDepth, const char *arrayMember, Document &out, QString *why = nullptr);

} // namespace JsonScanner
