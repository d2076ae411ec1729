/*
 * Holds the fixed texts of the node commands and the check that a node's entry can still be used
 * before its data is read.
 */
#include "browser/node_commands.h"

#include "browser/messages.h"
#include "container/error.h"

namespace ondrel {

const char* const kAboutAuthorText =
    "Bonjour, et merci d'utiliser Ondrel Explorer !\r\n"
    "Hello, and thank you for using Ondrel Explorer!\r\n"
    "\r\n"
    "Remarques et rapports d'erreur : le suivi des demandes du projet Ondrel.\r\n"
    "Comments and bug reports: the Ondrel project's issue tracker.";

// Compares the header from EntryHeader with the one stored in the node, and returns the former.
// Callers need not test the result: failure leaves by QlwaError.
QdosHeader CheckedFileHeader(const TQlwaTreeViewNodeObject& node) {
    const std::optional<QdosHeader> h = node.EntryHeader();
    if (!h) {
        throw QlwaError(node.kind == TQlwaTreeViewNodeObject::kContainer ? kRootDirectoryUnreadable : kHeaderNotFound);
    }
    if (h->length() != node.entry.header.length()) throw QlwaError(kLengthMismatch);
    return *h;
}

std::string NullNodeDataText() { return CurrentMessage(Msg::InternalError) + " 122 : null data for this node"; }

}  // namespace ondrel
