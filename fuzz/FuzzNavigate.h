// Walks every element of a parsed document the way the driver's readers do:
// element by element, into and out of each, reading names, attributes and
// element text, so that every extraction path runs on the fuzzed text.
#pragma once

#include "xml/XmlDocument.h"

namespace qx::fuzz {

inline void WalkDocument(xml::CXmlDocument& doc) {
    static const char16_t* const kNames[] = {u"", u"vid", u"Language", u"encoding", u"a", u"z", u"Item"};
    int depth = 0;
    for (int steps = 0; steps < 1000000; ++steps) {
        if (doc.FindElement()) {
            (void)doc.GetTagName();
            (void)doc.GetData();
            for (const char16_t* name : kNames) (void)doc.GetAttribute(name);
            if (doc.FindChildElement()) {
                (void)doc.GetChildData();
                (void)doc.GetChildTagName();
            }
            if (doc.EnterElement()) ++depth;
        } else if (depth > 0 && doc.LeaveElement()) {
            --depth;
        } else {
            break;
        }
    }
    for (const char16_t* name : kNames) {
        doc.FindElement(name);
        doc.FindChildElement(name);
    }
}

}  // namespace qx::fuzz
