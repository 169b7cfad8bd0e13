// `orvanpc diskette image FOLDER IMAGE [--type TYPE]` and `orvanpc diskette folder IMAGE FOLDER`:
// a diskette folder made into a FAT12 image, and an image into a folder (docs/diskette-images.md).
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/diskette_convert.h"
#include "orvanpc/machine_folder.h"
#include "pc/config.h"

namespace orvanpc {

namespace {

// The words of one conversion. The type stays empty when --type is not given, and for the folder
// command, which has no such option.
struct Words {
    std::string from, to, type;
};

}  // namespace

// Registers the two directions as subcommands of their own. Their callbacks only store an action
// in chosen; the conversion itself starts when that action is called.
void add_diskette(CLI::App& orvanpc, Action& chosen) {
    CLI::App* c = add_command(orvanpc, "diskette", "turns a diskette folder into an image, or an image into a folder",
                              "The label, the attributes, dates and times of every file and directory, and write "
                              "protection are kept. The target is new: an existing one is never overwritten.",
                              "  orvanpc diskette image diskettes/kit kit.img --type 1.44M\n"
                              "  orvanpc diskette folder kit.img diskettes/kit2");
    // Exactly one of the two subcommands must follow; CLI11 refuses a bare `orvanpc diskette`.
    c->require_subcommand(1);

    // Shared, because CLI11 writes the words here during the parse and the action reads them after
    // this function has returned. The pointer copies in the lambdas keep it alive.
    auto i = std::make_shared<Words>();
    CLI::App* image = add_command(*c, "image", "makes a FAT12 image of a diskette folder",
                                  "Of the folder's own type (its .diskette.toml), else of --type, else 1.2M.",
                                  "  orvanpc diskette image diskettes/kit kit.img");
    image->add_option("FOLDER", i->from, "the diskette folder")->required()->type_name("");
    image->add_option("IMAGE", i->to, "the image to make (.img or .ima)")->required()->type_name("");
    image->add_option("--type", i->type, "the diskette type: 360K, 720K, 1.2M or 1.44M")
        ->type_name("TYPE")
        ->check(checked("TYPE", [](const std::string& t) {
            // Runs only for a --type that was given, so an omitted one reaches folder_to_image as
            // an empty string.
            return pc::diskette_type(t) ? "" : "\"" + t + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)";
        }));
    image->callback([&chosen, i] {
        chosen = [i] {
            folder_to_image(i->from, i->to, i->type);
            return EXIT_RAN;
        };
    });

    // Separate from the image command's words, since the roles are swapped: here from is the image
    // and to the folder.
    auto f = std::make_shared<Words>();
    CLI::App* folder = add_command(*c, "folder", "makes a diskette folder of a FAT12 image", "",
                                   "  orvanpc diskette folder kit.img diskettes/kit");
    folder->add_option("IMAGE", f->from, "the image")->required()->type_name("");
    folder->add_option("FOLDER", f->to, "the diskette folder to make")->required()->type_name("");
    folder->callback([&chosen, f] {
        chosen = [f] {
            image_to_folder(f->from, f->to);
            return EXIT_RAN;
        };
    });
}

}  // namespace orvanpc
