/*
 * Turns the presentation options' words into enum values and back; matching is exact, so "CRT"
 * gives nothing.
 */
#include "host/run/presentation.h"

namespace host {

std::optional<Scaling> ScalingNamed(std::string_view name) {
  if (name == "auto") return Scaling::kAuto;
  if (name == "integer") return Scaling::kInteger;
  if (name == "sharp") return Scaling::kSharp;
  return std::nullopt;
}

const char* ScalingName(Scaling scaling) {
  switch (scaling) {
    case Scaling::kAuto: return "auto";
    case Scaling::kInteger: return "integer";
    case Scaling::kSharp: return "sharp";
  }
  // Reached only by a value outside the enum, since each case returns; such a value reads as
  // "auto".
  return "auto";
}

std::optional<Look> LookNamed(std::string_view name) {
  if (name == "plain") return Look::kPlain;
  if (name == "crt") return Look::kCrt;
  return std::nullopt;
}

const char* LookName(Look look) { return look == Look::kCrt ? "crt" : "plain"; }

}  // namespace host
