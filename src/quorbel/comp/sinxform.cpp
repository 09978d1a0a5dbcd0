// quorbel.comp.sinxform: orthonormal discrete sine transforms of types I to
// IV, column by column, of float64 or complex128 signals.  The body is the
// one shared with cosxform (frame/trig.hpp); only the kinds and the library
// routines differ.
#include "frame/trig.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of dst calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes dst\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.fourier.dst.dsti`, :func:`~quorbel.fourier.dst.dstii`,\n"
    "    :func:`~quorbel.fourier.dst.dstiii` or func:`~quorbel.fourier.dst.dstiv`\n"
    "    instead.\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("f"), qf::required("type")};

constexpr qf::TrigFamily<dst_kind> dst = {
    {DST_KIND_I, DST_KIND_II, DST_KIND_III, DST_KIND_IV}, dst_d, dst_cd};

}  // namespace

QUORBEL_MODULE(sinxform, module_doc, function_doc, parameters, qf::trig_body<dst>)
