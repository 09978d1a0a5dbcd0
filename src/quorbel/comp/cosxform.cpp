// quorbel.comp.cosxform: orthonormal discrete cosine transforms of types I
// to IV, column by column, of float64 or complex128 signals.  The body is
// the one shared with sinxform (frame/trig.hpp); only the kinds and the
// library routines differ.
#include "frame/trig.hpp"

namespace qf = quorbel::frame;

namespace {

constexpr char module_doc[] =
    "This module contains interface functions for the TESMAL computed\n"
    "versions of dct calculations.\n\n";

constexpr char function_doc[] =
    "Function that computes dct\n"
    "\n"
    "    This is a computational subroutine, do not call it directly, use\n"
    "    :func:`~quorbel.fourier.dct.dcti`, :func:`~quorbel.fourier.dct.dctii`,\n"
    "    :func:`~quorbel.fourier.dct.dctiii` or func:`~quorbel.fourier.dct.dctiv`\n"
    "    instead.\n"
    "    ";

constexpr qf::Parameter parameters[] = {qf::required("f"), qf::required("type")};

constexpr qf::TrigFamily<dct_kind> dct = {
    {DCT_KIND_I, DCT_KIND_II, DCT_KIND_III, DCT_KIND_IV}, dct_d, dct_cd};

}  // namespace

QUORBEL_MODULE(cosxform, module_doc, function_doc, parameters, qf::trig_body<dct>)
