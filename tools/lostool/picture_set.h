// A picture set made of one's own images: each image made into the picture of its place as
// `lostool encode` makes it, each place that no image takes keeping a picture file of
// another folder, place by place.
//
// Invariants:
// - The places are the show's, in its order: schutz.los (text header, packed) and
//   wirkungs.los (PCX) with colours of their own, since the show loads their palettes;
//   sinn.los (text header) and nutz.los (PCX) remapped onto the palette in force when they
//   are shown: the one that the set's schutz.los and wirkungs.los leave, loaded as the show
//   loads them.
// - An input whose name, without its extension, is a picture's (Sinn.png, nutz.los) takes
//   that place; the others take the free places in the show's order.
// - An input that is an image is encoded; a picture file of the show is taken as it is; a
//   file named as an image that is none, and one that is neither, is refused by name.
// - A place without an input takes the file of the first folder that holds it as the show
//   names files (regardless of case); a place that none holds stays empty, for the check to
//   report as the show would fail.
// - Nothing is written: the set is made in memory.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace lostool {

// The four places' inputs ("" for a place that none takes): *placed holds those given for
// their places already, the rest are added. "" or why they do not fit (more than four, two
// for one place).
std::string PlaceInputs(const std::vector<std::string>& inputs, std::array<std::string, 4>* placed);

struct MadeSet {
  // The pictures made from inputs and, when kept ones were asked for, the files of the other
  // places, each under its place's name, in the show's order.
  platform::MemoryFiles files;
  // Per place: the input it was made from, or "" when it keeps a folder's file.
  std::array<std::string, 4> input;
  // Per place without an input: the folder whose file it keeps ("" when none holds one).
  std::array<std::string, 4> folder;
  // Per place: a kept sinn.los or nutz.los made again from its own colours onto the palette
  // of a wirkungs.los made anew, as it would otherwise show in colours not its own.
  std::array<bool, 4> recoloured{};
};

// The set made of the placed inputs; the other places from folders, the first that holds
// each, their files in set->files only with with_kept (else a reader takes them from
// folders[0] itself), and then a kept sinn.los or nutz.los recoloured when wirkungs.los is
// made anew. "" or the reason it could not be made, naming the file.
std::string MakePictureSet(const std::array<std::string, 4>& placed, const std::vector<std::string>& folders,
                           bool with_kept, MadeSet* set);

// One line a place: where its picture came from ("wirkungs.los: made from b.png").
std::vector<std::string> DescribeSources(const MadeSet& set, const std::string& bundled);

// Whether the bytes are plausibly a picture file of the show: a PCX file that passes the
// loader's header test with its palette block, or a text header whose width and height
// read as numbers, followed by the whole palette.
bool IsPictureFile(const std::string& bytes);

// "" when the input's bytes may be taken (an image of the kind its name says, or a picture
// file), else the refusal: "a.png: not a PNG image (an empty file)".
std::string RefusedInput(const std::string& path, const std::string& bytes);

}  // namespace lostool
