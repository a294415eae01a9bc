// Which parts of a package are visited for pictures, and what each picture needs: the Word
// document's main part; a workbook's worksheets and their drawings; a presentation's slides and
// their drawings. The main part is found through the package's officeDocument relationship.
#pragma once

#include <string>
#include <vector>

#include "engine/slimming/office/image_measure.h"
#include "engine/slimming/office/package_files.h"
#include "engine/slimming/office/package_refusal.h"
#include "engine/slimming/office/package_relationships.h"
#include "trimora/data_types.h"

enum class OfficeApp { Word, Excel, PowerPoint };

// The application of an Office data type; false for any other type.
bool OfficeAppOf(TrimoraDataType type, OfficeApp& app) noexcept;

struct PackageImage {
    std::string part;  // as the package stores it
    // The largest size a visited part shows it at; not measured when any reference to it, in any
    // part of the package, is not a measured use (a header, a layout, a fill), so that it is never
    // shrunk below a size it is shown at.
    DisplaySize size;
};

class OfficeWalker {
public:
    OfficeWalker(OfficeApp app, const PackageFiles& files, const PackageRelationships& relationships, int dpi);

    // The main part. Refused (TRIMORA_E_UNKNOWN_FORMAT, why filled) when the package names none
    // that it holds.
    HRESULT FindMainPart(PackageRefusal* why = nullptr);
    // Every image file a visited part refers to, in the order first referred to. Refused when the
    // main part cannot be read as XML; any other visited part that cannot be read is passed over
    // (its references then count as unmeasured).
    HRESULT CollectImages(std::vector<PackageImage>& images, PackageRefusal* why = nullptr);

private:
    struct VisitedPart {
        std::string part;
        std::string_view pictureNamespace;  // empty: only VML is measured there
    };
    HRESULT VisitedParts(std::vector<VisitedPart>& parts);
    // The parts the relationships of part name with a type ending in one of suffixes.
    HRESULT Related(const std::string& part, std::initializer_list<std::string_view> suffixes,
                    std::vector<std::string>& related);
    // The main part, read to see that it is XML the engine reads (and dropped).
    HRESULT CheckMainPart(PackageRefusal* why);

    OfficeApp m_app;
    const PackageFiles& m_files;
    const PackageRelationships& m_relationships;
    int m_dpi;
    std::string m_mainPart;
};
