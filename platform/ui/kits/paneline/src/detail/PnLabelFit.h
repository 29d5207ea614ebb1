#pragma once

class QVChanLabelController;

/// Lays a row's label text out for a label column `labelWidth` wide: the
/// text takes the room left after its own left inset, 4 points kept before
/// the value column (a HUD's label text keeps the kit's width). A name that
/// does not fit is cut at its end and shown whole in the text's tool tip;
/// one that fits has none. The label's view is the caller's to size.
void PnFitLabelText(QVChanLabelController& label, double labelWidth);
