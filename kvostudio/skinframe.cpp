/*
 * Paints the frame shared by the skinned dialogs and sets up its caption controls. DrawFrame fills
 * the client, blits the caption strip, draws the border, then draws the caption through
 * DrawTextIn, which builds a font from FontFace on each call. The buttons are placed from the
 * right end of a caption of the given width. A press is turned into a window drag by posting a
 * caption press to the window.
 */
#include "kvostudio/skinframe.h"

#include "kvostudio/lang.h"
#include "kvostudio/libskin/skinmanifest.h"
#include "platform/draw/font.h"

using namespace platform;

namespace skinframe {

std::string FontFace()
{
    // The face comes from the language settings, so text follows the current language.
    return g_LanguageSettings.GetLanguageFontName();
}

void DrawFrame(DC& dc, Window& window, const Bitmap& captionStrip, StripFit fit)
{
    const Rect client = window.GetClientRect();
    // Filling first keeps the client right of a natural-size strip in kFill.
    dc.FillSolidRect(client, kFill);
    if (!captionStrip.IsNull()) {
        // The source is the strip's own 393×27 pixels; Stretched draws them across the client
        // width at the same height.
        const Rect strip{0, 0, kCaptionStripSize.cx, kCaptionStripSize.cy};
        if (fit == StripFit::Stretched)
            dc.StretchBlt({0, 0, client.right, strip.bottom}, captionStrip, strip);
        else
            dc.BitBlt(0, 0, strip.right, strip.bottom, captionStrip, 0, 0);
    }
    // The border comes after the strip so the strip cannot cover its top edge.
    dc.FrameRect(client, kBorder);
    DrawTextIn(dc, window.GetWindowText(), kCaptionRect, kCaption, -12, 700,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawTextIn(DC& dc, const std::string& text, const Rect& rect, COLORREF colour, int height, int weight,
                uint32_t format)
{
    // Empty text builds no font.
    if (text.empty())
        return;
    const Font font(FontFace(), height, weight);
    dc.SelectFont(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.DrawText(text, rect, format | DT_NOPREFIX | DT_SHRINKTOFIT);
    // The font is deselected before it is destroyed at the end of the scope.
    dc.SelectFont(nullptr);
}

// 12-pixel icons, 8 from the caption's right end and 20 apart. They stand
// for a desktop's title-bar buttons and stay out of the Tab order as those
// do (Escape is the keyboard's close).
void CreateCloseButton(Window& parent, CImageButton& close, int width)
{
    // With width 393 the button spans x 373 to 385 and y 8 to 20; id IDCANCEL makes a press act as
    // cancel.
    close.Create({width - 20, 8, width - 8, 20}, &parent, IDCANCEL, skin::kIcoCloseOn, skin::kIcoCloseOn,
                 skin::kIcoClosePush, "");
    close.ModifyStyle(WS_TABSTOP, 0);
}

void CreateCaptionButtons(Window& parent, CImageButton& close, CImageButton& minimise, unsigned minimiseId,
                          int width)
{
    CreateCloseButton(parent, close, width);
    // This sits 20 pixels left of close, at x 353 to 365 for width 393.
    minimise.Create({width - 40, 8, width - 28, 20}, &parent, minimiseId, skin::kIcoDownOn, skin::kIcoDownOn,
                    skin::kIcoDownPush, "");
    minimise.ModifyStyle(WS_TABSTOP, 0);
}

void DragWindow(Window& window, Point client)
{
    // The posted point is converted to screen coordinates.
    window.PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, LParamFromPoint(window.ClientToScreen(client)));
}

bool DragByCaption(Window& window, Point client)
{
    // Only the row is tested (0 to 26), so a press anywhere across the client's width drags.
    if (client.y < 0 || client.y >= kCaptionStripSize.cy)
        return false;
    DragWindow(window, client);
    return true;
}

}  // namespace skinframe
