// placeholder; replaced by the render-settings record
