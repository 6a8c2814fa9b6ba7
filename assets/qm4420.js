// Fills the settings form with the stored settings, so that a user edits
// the current values. The settings come as JSON, where fields at their
// default value are left out.
$(function () {
    $.ajax({ url: "/qm4420/config.json", dataType: "json", cache: false }).done(function (settings) {
        $("#enable_service").prop("checked", settings.enabled === true);
        $("#serialPort").val(settings.serialPort || "");
        $("#timeout").val(settings.timeoutMilliseconds || 0);
        $("#retries").val(settings.retries || 0);
        $("#min").val(settings.minBrightness || 0);
        $("#max").val(settings.maxBrightness || 0);
        $("form.config").attr("data-filled", "true");
    });
});
