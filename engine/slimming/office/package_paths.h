// Part names of an Office package as the packaging conventions define them: "/"-separated paths
// from the package root without a leading "/", UTF-8, compared without regard to ASCII case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "word/document.xml" gives "word/"; a part in the root gives "".
std::string PartFolder(std::string_view partName);

// The relationships part of a part: "word/_rels/document.xml.rels"; the package's own
// relationships (partName "") are "_rels/.rels".
std::string RelationshipsPartOf(std::string_view partName);

// The part a relationships part describes ("" for the package's own); nothing for a name that is
// not of a relationships part.
std::optional<std::string> SourcePartOfRelationships(std::string_view relationshipsPart);

// A relationship's Target resolved against the folder of its source part: "\" read as "/",
// percent-escapes decoded (a "%" that starts no valid escape taken as it stands), a leading "/"
// taken from the package root, "." and ".." resolved. Nothing for a Target that climbs above the
// root, has a URI scheme, a query or a fragment, holds a NUL or control character, or names no
// part.
std::optional<std::string> ResolveTarget(std::string_view sourceFolder, std::string_view target);

// The relative Target that leads from sourceFolder to partName ("media/x.jpg", "../media/x.jpg").
std::string RelativeTarget(std::string_view sourceFolder, std::string_view partName);

// For comparing part names: ASCII letters folded to lower case.
std::string FoldPartName(std::string_view partName);
